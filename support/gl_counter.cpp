/*
 * Swaps the entries of the drawing table for counting wrappers and puts the saved table back when
 * the owning counter is destroyed. The counts and the saved table are file-wide, because a wrapper
 * is a plain function with no object to reach. Only one counter can own the table at a time, and
 * what the accessors read is shared between counters.
 */
#include "support/gl_counter.h"

#include <map>

namespace {

GlFunctions passOn;  // the table as it was when the counter started
unsigned long long calls[GlCounter::ENTRY_COUNT];
std::map<GLenum, unsigned long long> capCalls;
bool counting;

// The specialization below splits a table entry's pointer type into result and parameters. Index
// and member are template arguments, so each entry gets a function of its own that knows what to
// count and where to forward.
template <std::size_t I, auto Member, typename F>
struct Wrapper;

template <std::size_t I, auto Member, typename R, typename... A>
struct Wrapper<I, Member, R (*)(A...)> {
    static R call(A... a) {
        calls[I]++;
        return (passOn.*Member)(a...);
    }
};

// Enable, Disable and IsEnabled are counted by capability as well.
template <auto Member, std::size_t I, typename R>
R switchCall(GLenum cap) {
    calls[I]++;
    capCalls[cap]++;
    return (passOn.*Member)(cap);
}

// Built from the same entry list as the Entry enum, so an Entry value indexes its own name.
const char* const names[] = {
#define GL_COUNTER_NAME(ret, name, function, params) #name,
    GL_ENTRY_POINTS(GL_COUNTER_NAME)
#undef GL_COUNTER_NAME
};

}  // namespace

GlCounter::GlCounter() {
    // One counter at a time: a second would count the first one's wrappers.
    if (counting) return;
    counting = owner = true;
    // Saved before the wrappers go in: copied later, the wrappers would forward to themselves
    // without end.
    passOn = gl;
    reset();
#define GL_COUNTER_WRAP(ret, name, function, params) \
    gl.name = Wrapper<GlCounter::name, &GlFunctions::name, decltype(GlFunctions::name)>::call;
    GL_ENTRY_POINTS(GL_COUNTER_WRAP)
#undef GL_COUNTER_WRAP
    gl.Enable = switchCall<&GlFunctions::Enable, GlCounter::Enable, void>;
    gl.Disable = switchCall<&GlFunctions::Disable, GlCounter::Disable, void>;
    gl.IsEnabled = switchCall<&GlFunctions::IsEnabled, GlCounter::IsEnabled, GLboolean>;
}

GlCounter::~GlCounter() {
    // A counter that found another one active changed nothing in the table, so it must not restore
    // it.
    if (!owner) return;
    gl = passOn;
    counting = false;
}

unsigned long long GlCounter::operator[](Entry e) const { return calls[e]; }

unsigned long long GlCounter::total() const {
    unsigned long long sum = 0;
    for (unsigned long long c : calls) sum += c;
    return sum;
}

unsigned long long GlCounter::switchCalls(GLenum cap) const {
    auto at = capCalls.find(cap);
    return at == capCalls.end() ? 0 : at->second;
}

void GlCounter::reset() {
    for (unsigned long long& c : calls) c = 0;
    capCalls.clear();
}

const char* GlCounter::name(Entry e) { return names[e]; }

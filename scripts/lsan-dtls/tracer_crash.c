/* Whether LeakSanitizer's tracer survives the dynamic TLS of a thread
   (scripts/sanitizer-pass.sh runs it: lsan_dtls_check).

   The AddressSanitizer runtime records each dynamic TLS block a thread gets
   from __tls_get_addr, and LeakSanitizer scans those ranges at exit. To find
   a block's range it takes any block that begins 16 bytes past a page
   boundary for the layout of an old glibc, which kept a header (start, size)
   in the 16 bytes before it. Today's glibc takes the block from malloc, and
   those 16 bytes are AddressSanitizer's own chunk header: the range read
   from it is nonsense, and the tracer dies scanning it ("Tracer caught
   signal 11", "LeakSanitizer has encountered a fatal error", exit status 1,
   no report). Mesa's drivers and LLVM, loaded with dlopen, use dynamic TLS,
   so any GL program of ours meets this when one such block happens to land
   at that offset.

   Threads touch the library's TLS one after another; the first whose block
   begins at that offset ("hit"; "miss": the first whose block does not)
   stays alive until exit, holding a block of 100 bytes only through the
   library's TLS (not a leak) and having dropped one of 200 (a leak). Then the
   program returns, and LeakSanitizer checks for leaks. A sound runtime
   reports exactly the leak of 200 bytes.

     tracer_crash LIBRARY hit|miss
   Exit status 3: no thread's block landed at that offset. */
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void* (*blockAddress)(void);
static void (*keepInTls)(size_t);
static int wantHit;
static volatile int found;
static sem_t checked;  /* posted once a thread has looked at its block */
static void* volatile dropped;

/* No copy of a pointer left in this thread's stack. */
static void __attribute__((noinline)) scrubStack(void) {
    volatile char pad[8192];
    memset((char*)pad, 0, sizeof pad);
}

static void* body(void* arg) {
    (void)arg;
    uintptr_t a = (uintptr_t)blockAddress();
    if ((a % 4096 == 16) == wantHit) {
        found = 1;
        fprintf(stderr, "tracer_crash: a thread's TLS block at %#lx (page offset %lu), kept alive\n", (unsigned long)a,
                (unsigned long)(a % 4096));
        keepInTls(100);
        dropped = malloc(200);
        dropped = 0;
        scrubStack();
        sem_post(&checked);
        for (;;) pause();
    }
    sem_post(&checked);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: tracer_crash LIBRARY hit|miss\n");
        return 2;
    }
    wantHit = strcmp(argv[2], "hit") == 0;
    void* lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "tracer_crash: %s\n", dlerror());
        return 2;
    }
    blockAddress = (void* (*)(void))dlsym(lib, "blockAddress");
    keepInTls = (void (*)(size_t))dlsym(lib, "keepInTls");
    sem_init(&checked, 0, 0);
    for (int i = 0; i < 4096 && !found; i++) {
        pthread_t t;
        if (pthread_create(&t, NULL, body, NULL) != 0) return 2;
        while (sem_wait(&checked) != 0) {
        }
        if (!found) pthread_join(t, NULL);
    }
    if (!found) return 3;
    usleep(10000);
    return 0;
}

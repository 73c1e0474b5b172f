/* A shared library with thread-local storage of its own. Loaded with dlopen,
   its block is allocated (by glibc, through malloc) on the first access in
   each thread, through __tls_get_addr. */
__thread long block[2];
void* blockAddress(void) { return block; }
#include <stdlib.h>
/* A new heap block whose only pointer is kept in this thread's TLS. */
void keepInTls(size_t bytes) { block[0] = (long)malloc(bytes); }

/* Preloaded into ser2net by the tests. ser2net (through gensio) asks the
 * resolver with AI_ADDRCONFIG, which yields nothing, not even 127.0.0.1, in
 * a network namespace that has only loopback (as the test command makes):
 * then it cannot listen at all. This drops that flag; the address asked for
 * stays the same. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <stddef.h>

typedef int (*GetAddrInfo)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** res) {
    static GetAddrInfo real = NULL;
    if (real == NULL) {
        real = (GetAddrInfo)dlsym(RTLD_NEXT, "getaddrinfo");
    }
    if (hints != NULL && (hints->ai_flags & AI_ADDRCONFIG) != 0) {
        struct addrinfo plain = *hints;
        plain.ai_flags &= ~AI_ADDRCONFIG;
        return real(node, service, &plain, res);
    }
    return real(node, service, hints, res);
}

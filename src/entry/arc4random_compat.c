/* glibc has arc4random only from 2.36 on, and the C++ runtime linked into the
 * module refers to it (std::random_device). Defined here, hidden, the module
 * keeps loading on glibc 2.35. */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

uint32_t arc4random(void) {
    uint32_t value;
    unsigned char* bytes = (unsigned char*)&value;
    size_t have = 0;
    while (have < sizeof value) {
        const ssize_t got = getrandom(bytes + have, sizeof value - have, 0);
        if (got > 0) {
            have += (size_t)got;
        } else if (got < 0 && errno != EINTR) {
            abort(); /* as glibc's does: no entropy is no answer */
        }
    }
    return value;
}

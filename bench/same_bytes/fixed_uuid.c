/* Replaces libuuid's random generator with a counter, so that two builds converting the same input
 * write the same bytes. Loaded with LD_PRELOAD by same_bytes.sh only. */
#include <string.h>

typedef unsigned char uuid_t[16];

void uuid_generate_random(uuid_t out) {
  static unsigned long long next = 1;
  memset(out, 0, 16);
  memcpy(out, &next, sizeof next);
  ++next;
}

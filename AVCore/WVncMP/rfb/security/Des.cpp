#include "WVncMP/rfb/security/Des.h"

#include <nettle/des.h>
#include <cstring>

namespace rfb {

namespace {
struct Schedule
{
    des_ctx ctx;
    int mode = desEncrypt;

    ~Schedule() { explicit_bzero(&ctx, sizeof(ctx)); }
};

// One schedule per thread: a key set on one thread can never be used by another.
thread_local Schedule t_schedule;

uint8_t mirror(uint8_t b)
{
    uint8_t r = 0;
    for (int i = 0; i < 8; i++) {
        if (b & (1 << i))
            r |= static_cast<uint8_t>(0x80 >> i);
    }
    return r;
}
} // namespace

void desSetKey(const uint8_t key[8], int mode)
{
    uint8_t k[8];
    for (int i = 0; i < 8; i++)
        k[i] = mirror(key[i]);
    // The answer only reports a weak key; the schedule is set either way, and VNC
    // authentication must accept any password, weak keys included.
    (void)des_set_key(&t_schedule.ctx, k);
    explicit_bzero(k, sizeof(k));
    t_schedule.mode = mode;
}

void desCrypt(const uint8_t in[8], uint8_t out[8])
{
    if (t_schedule.mode == desDecrypt)
        des_decrypt(&t_schedule.ctx, 8, out, in);
    else
        des_encrypt(&t_schedule.ctx, 8, out, in);
}

} // namespace rfb

// The one place through which the proxy handshakes and the NTLM builders log. Lines never carry
// a password or anything derived from it.
#pragma once

#include "log/Log.h"

#define WNET_PROXY_LOGE(...) KES_LOGE(__VA_ARGS__)

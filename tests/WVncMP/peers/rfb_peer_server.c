/* A small RFB server built on libvncserver, used to check our viewer against an independent
 * server. It serves one viewer a framebuffer filled with the test pattern (in its own pixel
 * format), on a listening socket it opens itself on 127.0.0.1 with a free port, printed on
 * stdout as "PORT <n>". It exits when the viewer leaves or after the time-out. */
#include <rfb/rfb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Must match patternPixel() of the tests. */
static void pattern(int x, int y, unsigned* r, unsigned* g, unsigned* b)
{
    *r = (x * 7 + y * 3) & 0xFF;
    *g = (x * 5 + y * 11 + 40) & 0xFF;
    *b = (x * 13 + y * 2 + 90) & 0xFF;
}

static int g_gone;

static void clientGone(rfbClientPtr cl)
{
    (void)cl;
    g_gone = 1;
}

int main(int argc, char** argv)
{
    int width = 200, height = 120;
    double timeout = 20;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--size") && i + 1 < argc)
            sscanf(argv[++i], "%dx%d", &width, &height);
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout = atof(argv[++i]);
    }

    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (lfd < 0 || bind(lfd, (struct sockaddr*)&sa, sizeof(sa)) < 0 || listen(lfd, 1) < 0 ||
        getsockname(lfd, (struct sockaddr*)&sa, &len) < 0) {
        perror("listen");
        return 2;
    }
    printf("PORT %d\n", ntohs(sa.sin_port));
    fflush(stdout);

    int fakeArgc = 1;
    char* fakeArgv[] = {argv[0], NULL};
    rfbScreenInfoPtr screen = rfbGetScreen(&fakeArgc, fakeArgv, width, height, 8, 3, 4);
    /* No listening of its own: the one viewer comes through the socket above. */
    screen->port = 0;
    screen->ipv6port = 0;
    screen->autoPort = FALSE;
    screen->httpPort = 0;
    screen->desktopName = "peer pattern";
    /* No cursor drawn into the picture: the viewer must see the pattern alone. */
    screen->cursor = NULL;
    screen->frameBuffer = malloc((size_t)width * height * 4);
    const rfbPixelFormat* f = &screen->serverFormat;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned r, g, b;
            pattern(x, y, &r, &g, &b);
            uint32_t v = (r << f->redShift) | (g << f->greenShift) | (b << f->blueShift);
            memcpy(screen->frameBuffer + ((size_t)y * width + x) * 4, &v, 4);
        }
    rfbInitServer(screen);

    int fd = accept(lfd, NULL, NULL);
    if (fd < 0) {
        perror("accept");
        return 3;
    }
    rfbClientPtr cl = rfbNewClient(screen, fd);
    if (!cl) {
        fprintf(stderr, "rfbNewClient failed\n");
        return 4;
    }
    cl->clientGoneHook = clientGone;

    struct timespec start, t;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!g_gone) {
        rfbProcessEvents(screen, 20000);
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (t.tv_sec - start.tv_sec > timeout) {
            fprintf(stderr, "time-out\n");
            return 5;
        }
    }
    return 0;
}

/* A small viewer built on libvncclient, used to check our RFB server against an independent
 * client. It connects, waits for the first complete framebuffer, dumps it, sends input and
 * clipboard text, optionally waits for the server's clipboard text, and reports on stdout:
 *   PF <bpp> <bigEndian> <redShift> <greenShift> <blueShift>
 *   FB <width> <height>
 *   CUT <text>
 *   UPDATE <count>   (with --watch, after every further update until the time-out)
 *   DONE
 * Exit status 0 on success; failures are explained on stderr. */
#include <rfb/rfbclient.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char* g_password;
static char* g_cut;
static int g_updates;
static int g_watch;

static char* getPassword(rfbClient* client)
{
    (void)client;
    return strdup(g_password ? g_password : "");
}

static void gotCutText(rfbClient* client, const char* text, int len)
{
    (void)client;
    free(g_cut);
    g_cut = malloc((size_t)len + 1);
    memcpy(g_cut, text, (size_t)len);
    g_cut[len] = 0;
}

static void finishedUpdate(rfbClient* client)
{
    (void)client;
    g_updates++;
    if (g_watch) {
        printf("UPDATE %d\n", g_updates);
        fflush(stdout);
    }
}

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Runs the client until cond() holds or the deadline passes; 0 on time-out or error. */
static int runUntil(rfbClient* client, int (*cond)(void), double deadline)
{
    while (!cond()) {
        if (now() > deadline)
            return 0;
        int n = WaitForMessage(client, 50000);
        if (n < 0)
            return 0;
        if (n > 0 && !HandleRFBServerMessage(client))
            return 0;
    }
    return 1;
}

static int haveUpdate(void) { return g_updates > 0; }
static const char* g_expectCut;
static int haveCut(void) { return g_cut && strcmp(g_cut, g_expectCut) == 0; }

int main(int argc, char** argv)
{
    int port = 0;
    const char* dump = NULL;
    const char* encodings = "raw";
    const char* sendCut = NULL;
    long key = -1;
    int px = -1, py = -1, pmask = 0;
    double timeout = 20;

    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--port") && i + 1 < argc)
            port = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--password") && i + 1 < argc)
            g_password = argv[++i];
        else if (!strcmp(argv[i], "--dump") && i + 1 < argc)
            dump = argv[++i];
        else if (!strcmp(argv[i], "--key") && i + 1 < argc)
            key = strtol(argv[++i], NULL, 0);
        else if (!strcmp(argv[i], "--pointer") && i + 1 < argc)
            sscanf(argv[++i], "%d,%d,%d", &px, &py, &pmask);
        else if (!strcmp(argv[i], "--send-cut") && i + 1 < argc)
            sendCut = argv[++i];
        else if (!strcmp(argv[i], "--expect-cut") && i + 1 < argc)
            g_expectCut = argv[++i];
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout = atof(argv[++i]);
        else if (!strcmp(argv[i], "--encodings") && i + 1 < argc)
            encodings = argv[++i];
        else if (!strcmp(argv[i], "--watch"))
            g_watch = 1;
        else {
            fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const double deadline = now() + timeout;

    rfbClient* client = rfbGetClient(8, 3, 4);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = port;
    client->GetPassword = getPassword;
    client->GotXCutText = gotCutText;
    client->FinishedFrameBufferUpdate = finishedUpdate;
    /* "default" keeps libvncclient's own list, as a program built on it announces. */
    if (strcmp(encodings, "default") != 0)
        client->appData.encodingsString = encodings;
    client->appData.shareDesktop = TRUE;
    client->canHandleNewFBSize = FALSE;

    int fakeArgc = 1;
    char* fakeArgv[] = {argv[0], NULL};
    if (!rfbInitClient(client, &fakeArgc, fakeArgv)) {
        fprintf(stderr, "connection or handshake failed\n");
        return 3;
    }
    printf("PF %d %d %d %d %d\n", client->format.bitsPerPixel, client->format.bigEndian,
           client->format.redShift, client->format.greenShift, client->format.blueShift);

    if (!runUntil(client, haveUpdate, deadline)) {
        fprintf(stderr, "no framebuffer update\n");
        return 4;
    }
    printf("FB %d %d\n", client->width, client->height);
    if (dump) {
        FILE* fp = fopen(dump, "wb");
        if (!fp || fwrite(client->frameBuffer, 4, (size_t)client->width * client->height, fp) !=
                       (size_t)client->width * client->height) {
            fprintf(stderr, "cannot write %s\n", dump);
            return 5;
        }
        fclose(fp);
    }

    if (key >= 0) {
        SendKeyEvent(client, (uint32_t)key, TRUE);
        SendKeyEvent(client, (uint32_t)key, FALSE);
    }
    if (px >= 0) {
        SendPointerEvent(client, px, py, pmask);
        SendPointerEvent(client, px, py, 0);
    }
    if (sendCut)
        SendClientCutText(client, (char*)sendCut, (int)strlen(sendCut));

    if (g_expectCut) {
        if (!runUntil(client, haveCut, deadline)) {
            fprintf(stderr, "no server cut text \"%s\" (got \"%s\")\n", g_expectCut,
                    g_cut ? g_cut : "");
            return 6;
        }
        printf("CUT %s\n", g_cut);
    }
    if (g_watch) {
        /* Takes updates as they come, asking for the next after each, until the
         * time-out or the server goes. */
        fflush(stdout);
        while (now() < deadline) {
            int seen = g_updates;
            int n = WaitForMessage(client, 50000);
            if (n < 0 || (n > 0 && !HandleRFBServerMessage(client)))
                break;
            if (g_updates != seen &&
                !SendFramebufferUpdateRequest(client, 0, 0, client->width, client->height, TRUE))
                break;
        }
    }
    printf("DONE\n");
    fflush(stdout);
    rfbClientCleanup(client);
    free(g_cut);
    return 0;
}

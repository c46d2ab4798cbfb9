// PortAudio probes every sound system it was built with when it starts: ALSA reports each
// configured device it cannot open, and JACK each failed attempt to reach a server, both
// straight to stderr (some forty lines on a desktop without a sound server). These hooks take
// those messages at their source, the two libraries' own message handlers, and send them to
// the audio library's log instead.
#pragma once

namespace waudio {

// Installs both handlers, once per process; later calls do nothing. Called before PortAudio
// starts. (PortAudio already opens its JACK client with JackNoStartServer, so no server is
// started on our behalf.)
void RouteAudioLibraryMessagesToLog();

} // namespace waudio

// The forwarding definitions.
#include "platform/audio/pulsecalls/PulseCalls.h"

#include "log/Log.h"
#include "wbase/LazyLibrary.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <string>

namespace pulsecalls {

namespace {

// The text is passed as an argument, never as the format, so a percent sign in a library or symbol
// name is printed as it stands.
void LogMissing(const std::string& text)
{
    KES_LOGW("pulse: %s\n", text.c_str());
}

// Every forwarder below goes through this one object, built at the first use; the language lets
// threads that arrive together wait for a single construction. PulseAudio reports errors as
// negative values, so with the negated code a caller that tests for below zero takes a missing
// library for an ordinary refused call.
WBASELIB::LazyLibrary& Pulse()
{
    // libpulse's soname has stayed at 0 since its first release.
    static WBASELIB::LazyLibrary library("libpulse.so.0", -PA_ERR_NOTSUPPORTED, &LogMissing);
    return library;
}

} // namespace

// Asking for the name builds the library object if no forwarder has done so yet.
const char* LibraryFileName()
{
    return Pulse().FileName().c_str();
}

} // namespace pulsecalls

using pulsecalls::Pulse;
using WBASELIB::Forward;

extern "C" {

// The pattern of all the forwarders: the address names the very function being defined, so it can
// serve for the signature but not as the target, since calling it would come straight back here.
// The library's function has to be found by the string, which must therefore be spelled exactly
// like the function. C linkage makes a parameter list that differs from PulseAudio's header a
// compile error. A result of 0 says only that connecting has begun.
int pa_context_connect(pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api)
{
    return Forward<&pa_context_connect>(Pulse(), "pa_context_connect", c, server, flags, api);
}

// Ends the connection but keeps the caller's reference, which pa_context_unref still has to give
// back.
void pa_context_disconnect(pa_context* c)
{
    Forward<&pa_context_disconnect>(Pulse(), "pa_context_disconnect", c);
}

int pa_context_errno(const pa_context* c)
{
    return Forward<&pa_context_errno>(Pulse(), "pa_context_errno", c);
}

// The answer comes later, through cb on the main loop. Null means that no request was made and cb
// will not run, so a caller must not wait for it; otherwise the operation is the caller's to
// unref.
pa_operation* pa_context_get_server_info(pa_context* c, pa_server_info_cb_t cb, void* userdata)
{
    return Forward<&pa_context_get_server_info>(Pulse(), "pa_context_get_server_info", c, cb, userdata);
}

pa_operation* pa_context_get_sink_info_by_name(pa_context* c, const char* name, pa_sink_info_cb_t cb, void* userdata)
{
    return Forward<&pa_context_get_sink_info_by_name>(Pulse(), "pa_context_get_sink_info_by_name", c, name, cb, userdata);
}

// cb runs once for each sink and then once more with a null info and a nonzero end mark. With two
// sinks that is three calls, with none it is one, so cb must look at the mark before the info.
pa_operation* pa_context_get_sink_info_list(pa_context* c, pa_sink_info_cb_t cb, void* userdata)
{
    return Forward<&pa_context_get_sink_info_list>(Pulse(), "pa_context_get_sink_info_list", c, cb, userdata);
}

pa_operation* pa_context_get_source_info_by_name(pa_context* c, const char* name, pa_source_info_cb_t cb, void* userdata)
{
    return Forward<&pa_context_get_source_info_by_name>(Pulse(), "pa_context_get_source_info_by_name", c, name, cb, userdata);
}

// A sink's monitor is a source too, so the list holds more than microphones.
pa_operation* pa_context_get_source_info_list(pa_context* c, pa_source_info_cb_t cb, void* userdata)
{
    return Forward<&pa_context_get_source_info_list>(Pulse(), "pa_context_get_source_info_list", c, cb, userdata);
}

pa_context_state_t pa_context_get_state(const pa_context* c)
{
    return Forward<&pa_context_get_state>(Pulse(), "pa_context_get_state", c);
}

// Null covers both a missing library and a failure of PulseAudio itself, so one check is enough.
// The main loop behind the api must outlive the context.
pa_context* pa_context_new(pa_mainloop_api* mainloop, const char* name)
{
    return Forward<&pa_context_new>(Pulse(), "pa_context_new", mainloop, name);
}

// usec is a point on the clock of pa_rtclock_now, not a delay: with the clock at 5000000, an event
// in 200 ms is asked for as 5200000.
pa_time_event* pa_context_rttime_new(const pa_context* c, pa_usec_t usec, pa_time_event_cb_t cb, void* userdata)
{
    return Forward<&pa_context_rttime_new>(Pulse(), "pa_context_rttime_new", c, usec, cb, userdata);
}

pa_operation* pa_context_set_sink_mute_by_name(pa_context* c, const char* name, int mute, pa_context_success_cb_t cb, void* userdata)
{
    return Forward<&pa_context_set_sink_mute_by_name>(Pulse(), "pa_context_set_sink_mute_by_name", c, name, mute, cb, userdata);
}

// The volume is written into the request before this returns, so it may live on the caller's
// stack.
pa_operation* pa_context_set_sink_volume_by_name(pa_context* c, const char* name, const pa_cvolume* volume, pa_context_success_cb_t cb, void* userdata)
{
    return Forward<&pa_context_set_sink_volume_by_name>(Pulse(), "pa_context_set_sink_volume_by_name", c, name, volume, cb, userdata);
}

pa_operation* pa_context_set_source_mute_by_name(pa_context* c, const char* name, int mute, pa_context_success_cb_t cb, void* userdata)
{
    return Forward<&pa_context_set_source_mute_by_name>(Pulse(), "pa_context_set_source_mute_by_name", c, name, mute, cb, userdata);
}

pa_operation* pa_context_set_source_volume_by_name(pa_context* c, const char* name, const pa_cvolume* volume, pa_context_success_cb_t cb, void* userdata)
{
    return Forward<&pa_context_set_source_volume_by_name>(Pulse(), "pa_context_set_source_volume_by_name", c, name, volume, cb, userdata);
}

// Set it before pa_context_connect, or the first changes of state can pass unseen.
void pa_context_set_state_callback(pa_context* c, pa_context_notify_cb_t cb, void* userdata)
{
    Forward<&pa_context_set_state_callback>(Pulse(), "pa_context_set_state_callback", c, cb, userdata);
}

void pa_context_set_subscribe_callback(pa_context* c, pa_context_subscribe_cb_t cb, void* userdata)
{
    Forward<&pa_context_set_subscribe_callback>(Pulse(), "pa_context_set_subscribe_callback", c, cb, userdata);
}

// Chooses which kinds of event the server sends; they reach only the function given to
// pa_context_set_subscribe_callback, so both calls are needed. An event carries an index and no
// details, which have to be asked for.
pa_operation* pa_context_subscribe(pa_context* c, pa_subscription_mask_t m, pa_context_success_cb_t cb, void* userdata)
{
    return Forward<&pa_context_subscribe>(Pulse(), "pa_context_subscribe", c, m, cb, userdata);
}

void pa_context_unref(pa_context* c)
{
    Forward<&pa_context_unref>(Pulse(), "pa_context_unref", c);
}

size_t pa_frame_size(const pa_sample_spec* spec)
{
    return Forward<&pa_frame_size>(Pulse(), "pa_frame_size", spec);
}

int pa_mainloop_dispatch(pa_mainloop* m)
{
    return Forward<&pa_mainloop_dispatch>(Pulse(), "pa_mainloop_dispatch", m);
}

void pa_mainloop_free(pa_mainloop* m)
{
    Forward<&pa_mainloop_free>(Pulse(), "pa_mainloop_free", m);
}

// The table belongs to the main loop and goes with it; the caller must not free it.
pa_mainloop_api* pa_mainloop_get_api(pa_mainloop* m)
{
    return Forward<&pa_mainloop_get_api>(Pulse(), "pa_mainloop_get_api", m);
}

int pa_mainloop_iterate(pa_mainloop* m, int block, int* retval)
{
    return Forward<&pa_mainloop_iterate>(Pulse(), "pa_mainloop_iterate", m, block, retval);
}

pa_mainloop* pa_mainloop_new()
{
    return Forward<&pa_mainloop_new>(Pulse(), "pa_mainloop_new");
}

int pa_mainloop_poll(pa_mainloop* m)
{
    return Forward<&pa_mainloop_poll>(Pulse(), "pa_mainloop_poll", m);
}

// The first of the three steps that make up pa_mainloop_iterate: prepare, then poll, then
// dispatch, always in this order.
int pa_mainloop_prepare(pa_mainloop* m, int timeout)
{
    return Forward<&pa_mainloop_prepare>(Pulse(), "pa_mainloop_prepare", m, timeout);
}

// Meant for another thread, to end a poll that is blocking.
void pa_mainloop_wakeup(pa_mainloop* m)
{
    Forward<&pa_mainloop_wakeup>(Pulse(), "pa_mainloop_wakeup", m);
}

// Keeps the callback from running, but the reference remains to be dropped with
// pa_operation_unref.
void pa_operation_cancel(pa_operation* o)
{
    Forward<&pa_operation_cancel>(Pulse(), "pa_operation_cancel", o);
}

// A lost connection cancels an operation, so wait while it is running rather than until it is
// done.
pa_operation_state_t pa_operation_get_state(const pa_operation* o)
{
    return Forward<&pa_operation_get_state>(Pulse(), "pa_operation_get_state", o);
}

void pa_operation_unref(pa_operation* o)
{
    Forward<&pa_operation_unref>(Pulse(), "pa_operation_unref", o);
}

// The text belongs to the property list and must be copied to outlive it; null also stands for a
// key that is not there.
const char* pa_proplist_gets(const pa_proplist* p, const char* key)
{
    return Forward<&pa_proplist_gets>(Pulse(), "pa_proplist_gets", p, key);
}

pa_usec_t pa_rtclock_now()
{
    return Forward<&pa_rtclock_now>(Pulse(), "pa_rtclock_now");
}

int pa_sample_spec_valid(const pa_sample_spec* spec)
{
    return Forward<&pa_sample_spec_valid>(Pulse(), "pa_sample_spec_valid", spec);
}

// A null dev leaves the choice of source to the server; the name of a sink's monitor source
// records what that sink plays.
int pa_stream_connect_record(pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags)
{
    return Forward<&pa_stream_connect_record>(Pulse(), "pa_stream_connect_record", s, dev, attr, flags);
}

int pa_stream_connect_playback(pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags,
                               const pa_cvolume* volume, pa_stream* syncStream)
{
    return Forward<&pa_stream_connect_playback>(Pulse(), "pa_stream_connect_playback", s, dev, attr, flags, volume,
                                                syncStream);
}

int pa_stream_disconnect(pa_stream* s)
{
    return Forward<&pa_stream_disconnect>(Pulse(), "pa_stream_disconnect", s);
}

// Must follow each pa_stream_peek that gave a nonzero length, a hole included, or the next peek
// sees the same fragment again.
int pa_stream_drop(pa_stream* p)
{
    return Forward<&pa_stream_drop>(Pulse(), "pa_stream_drop", p);
}

uint32_t pa_stream_get_index(const pa_stream* s)
{
    return Forward<&pa_stream_get_index>(Pulse(), "pa_stream_get_index", s);
}

pa_stream_state_t pa_stream_get_state(const pa_stream* p)
{
    return Forward<&pa_stream_get_state>(Pulse(), "pa_stream_get_state", p);
}

pa_stream* pa_stream_new(pa_context* c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map)
{
    return Forward<&pa_stream_new>(Pulse(), "pa_stream_new", c, name, ss, map);
}

// Null data with a nonzero length is a hole in the recording, and null with length 0 an empty
// buffer; only the hole is to be dropped.
int pa_stream_peek(pa_stream* p, const void** data, size_t* nbytes)
{
    return Forward<&pa_stream_peek>(Pulse(), "pa_stream_peek", p, data, nbytes);
}

size_t pa_stream_readable_size(const pa_stream* p)
{
    return Forward<&pa_stream_readable_size>(Pulse(), "pa_stream_readable_size", p);
}

pa_operation* pa_stream_set_buffer_attr(pa_stream* s, const pa_buffer_attr* attr, pa_stream_success_cb_t cb, void* userdata)
{
    return Forward<&pa_stream_set_buffer_attr>(Pulse(), "pa_stream_set_buffer_attr", s, attr, cb, userdata);
}

void pa_stream_set_read_callback(pa_stream* p, pa_stream_request_cb_t cb, void* userdata)
{
    Forward<&pa_stream_set_read_callback>(Pulse(), "pa_stream_set_read_callback", p, cb, userdata);
}

void pa_stream_set_state_callback(pa_stream* s, pa_stream_notify_cb_t cb, void* userdata)
{
    Forward<&pa_stream_set_state_callback>(Pulse(), "pa_stream_set_state_callback", s, cb, userdata);
}

void pa_stream_set_underflow_callback(pa_stream* p, pa_stream_notify_cb_t cb, void* userdata)
{
    Forward<&pa_stream_set_underflow_callback>(Pulse(), "pa_stream_set_underflow_callback", p, cb, userdata);
}

void pa_stream_set_write_callback(pa_stream* p, pa_stream_request_cb_t cb, void* userdata)
{
    Forward<&pa_stream_set_write_callback>(Pulse(), "pa_stream_set_write_callback", p, cb, userdata);
}

void pa_stream_unref(pa_stream* s)
{
    Forward<&pa_stream_unref>(Pulse(), "pa_stream_unref", s);
}

size_t pa_stream_writable_size(const pa_stream* p)
{
    return Forward<&pa_stream_writable_size>(Pulse(), "pa_stream_writable_size", p);
}

// With a null freeCb the data is copied before this returns; with one, the buffer must stay
// untouched until freeCb is called.
int pa_stream_write(pa_stream* p, const void* data, size_t nbytes, pa_free_cb_t freeCb, int64_t offset,
                    pa_seek_mode_t seek)
{
    return Forward<&pa_stream_write>(Pulse(), "pa_stream_write", p, data, nbytes, freeCb, offset, seek);
}

// The one forwarder that looks at its result: callers print it with %s, where a null would be
// undefined behaviour.
const char* pa_strerror(int error)
{
    const char* text = Forward<&pa_strerror>(Pulse(), "pa_strerror", error);
    return text ? text : "no PulseAudio library";
}

void pa_threaded_mainloop_free(pa_threaded_mainloop* m)
{
    Forward<&pa_threaded_mainloop_free>(Pulse(), "pa_threaded_mainloop_free", m);
}

pa_mainloop_api* pa_threaded_mainloop_get_api(pa_threaded_mainloop* m)
{
    return Forward<&pa_threaded_mainloop_get_api>(Pulse(), "pa_threaded_mainloop_get_api", m);
}

// Needed around calls on the loop's objects from other threads. Callbacks run with the lock
// already held by the loop's thread.
void pa_threaded_mainloop_lock(pa_threaded_mainloop* m)
{
    Forward<&pa_threaded_mainloop_lock>(Pulse(), "pa_threaded_mainloop_lock", m);
}

pa_threaded_mainloop* pa_threaded_mainloop_new()
{
    return Forward<&pa_threaded_mainloop_new>(Pulse(), "pa_threaded_mainloop_new");
}

void pa_threaded_mainloop_signal(pa_threaded_mainloop* m, int wait_for_accept)
{
    Forward<&pa_threaded_mainloop_signal>(Pulse(), "pa_threaded_mainloop_signal", m, wait_for_accept);
}

int pa_threaded_mainloop_start(pa_threaded_mainloop* m)
{
    return Forward<&pa_threaded_mainloop_start>(Pulse(), "pa_threaded_mainloop_start", m);
}

// Call it without the lock: it waits for the loop's thread, which needs the lock to finish.
void pa_threaded_mainloop_stop(pa_threaded_mainloop* m)
{
    Forward<&pa_threaded_mainloop_stop>(Pulse(), "pa_threaded_mainloop_stop", m);
}

void pa_threaded_mainloop_unlock(pa_threaded_mainloop* m)
{
    Forward<&pa_threaded_mainloop_unlock>(Pulse(), "pa_threaded_mainloop_unlock", m);
}

// Gives up the lock while it sleeps and has it again on return. It can wake without the awaited
// change, so call it in a loop that tests the condition.
void pa_threaded_mainloop_wait(pa_threaded_mainloop* m)
{
    Forward<&pa_threaded_mainloop_wait>(Pulse(), "pa_threaded_mainloop_wait", m);
}

// Rounds down to whole frames: 20000 µs of 16-bit stereo at 48000 Hz are 960 frames of 4 bytes,
// 3840 bytes.
size_t pa_usec_to_bytes(pa_usec_t t, const pa_sample_spec* spec)
{
    return Forward<&pa_usec_to_bytes>(Pulse(), "pa_usec_to_bytes", t, spec);
}

} // extern "C"

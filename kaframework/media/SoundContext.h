#pragma once
// The process's one audio context, between the sound manager that opens, suspends and resumes it and the sounds
// that put their samples into buffers, which may be loaded on the loading thread at any moment. A sound made while
// no context is current keeps its samples here until the context is current again; a device that cannot be
// opened drops them. One lock orders the context's changes against the buffers made. Any thread.

#include <cstdint>
#include <vector>

class OALSound;

namespace SoundContext {

// Opens the device and makes its context current; waiting sounds get their buffers. False without a device.
bool open();
// No context is current any more, and the context is suspended.
void suspend();
// The context is current again; waiting sounds get their buffers.
void resume();
// Gives the sound a buffer holding its samples (format, size and frequency already set), or keeps the samples
// until the context is current. Without a device the sound keeps no buffer and stays silent.
void upload(OALSound* sound, std::vector<uint8_t> samples);
// From the sound's dealloc: forgets its waiting samples, deletes its buffer.
void forget(OALSound* sound);

} // namespace SoundContext

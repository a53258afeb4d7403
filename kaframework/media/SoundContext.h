#pragma once
// The process's one audio context, between the sound manager that opens, suspends and resumes it and the sounds
// that put their samples into buffers. A sound that asks for its buffer while no context is current keeps its
// samples here until the context is current again; a device that cannot be opened drops them. One lock orders the
// context's changes against the buffers made and deleted. Any thread.

#include <cstdint>
#include <vector>

class OALSound;

namespace SoundContext {

// Whoever binds buffers to sources (the sound manager's back end): before a buffer is deleted it stops every
// source that plays it and takes the buffer off them, as a bound buffer cannot be deleted.
class BufferUsers {
public:
    virtual ~BufferUsers() = default;
    virtual void releaseBuffer(uint32_t buffer) = 0;
};

// The one set of users (not owned), replacing any other.
void setBufferUsers(BufferUsers* users);
// Forgets the users when they are the ones set.
void removeBufferUsers(BufferUsers* users);

// Opens the device and makes its context current; waiting sounds get their buffers. False without a device.
bool open();
// No context is current any more, and the context is suspended.
void suspend();
// The context is current again; waiting sounds get their buffers.
void resume();
// Gives the sound a buffer holding its samples (format, size and frequency already set), or keeps the samples
// until the context is current. Without a device the sound keeps no buffer and stays silent.
void upload(OALSound* sound, std::vector<uint8_t> samples);
// From the sound's dealloc: forgets its waiting samples; stops and detaches its buffer wherever it plays, then
// deletes it (a delete the device refuses is logged). While the context is suspended that waits for the resume.
void forget(OALSound* sound);

} // namespace SoundContext

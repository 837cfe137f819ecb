#pragma once

namespace tuxelan::Zygote {

// Whether the process is fit to fork decoding processes from: it never started a
// thread (a fork copies the calling thread alone, and a lock another thread held would
// stay taken in the child for good).
bool singleThreaded();

// Forks a decoding process for each request of the program on the channel (kFd),
// reaps its children and ends those the program asks it to end (ZygoteRequest). Returns
// in each child, whose channel is kFd from then on, with the signals as they were;
// ends the zygote when the program closes the channel.
void serve();

} // namespace tuxelan::Zygote

#pragma once

// How the door waits when a pass of its loops found nothing to do: until a local key, a received
// byte, room in the transmit ring, or the timeout, whichever comes first. Nothing here spins.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // Blocks for at most max_ms milliseconds, returning early when Notify() is called or a key arrives.
  virtual void Wait(int max_ms) = 0;
  // Wakes a Wait in progress (or the next one). Safe to call from any thread.
  virtual void Notify() = 0;
};

#pragma once
// A door at a prompt, over fakes: DoorInput run the way the door's own prompts run it.
#include <cstdint>
#include <string>

#include "fakes/test_door.h"
#include "terminal/input.h"

// A door whose caller has two hours left, so the time limit stays out of the way.
struct InputDoor : TestDoor {
  InputDoor() { Defaults(); }
  explicit InputDoor(int32_t baud_rate) : TestDoor(baud_rate) { Defaults(); }
  void Defaults() {
    door.caller.BoardName = "TIDEWATER BBS";
    door.caller.LogoffMinute = static_cast<float>(fake.clock.MinuteOfDay() + 120);
  }
  // Runs DoorInput; true when the call ended (through DoorClose) instead of returning.
  bool Input(const std::string& prompt, int maxlen, int colour = 14) {
    return EndsTheProgram([&] { DoorInput(door, std::string(prompt), 0, maxlen, colour); });
  }
  bool ScreenHas(const std::string& text) const { return RowOf(text) > 0; }
  // The first screen row (1-based) that holds the text, or 0.
  int RowOf(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (Row(row).find(text) != std::string::npos) return row;
    return 0;
  }
};

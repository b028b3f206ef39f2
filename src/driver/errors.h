#pragma once

// Results of the serial driver and window operations (0 = success).
enum DriverError : int {
  kOk = 0,
  ComErrBadPort = -1,
  ComErrBadBaud = -2,
  ComErrBadParity = -3,
  ComErrBadStopBits = -4,
  ComErrBadDataBits = -5,
  ComErrNotOpen = -7,
  ComErrTxFull = -8,
  ComErrNoUart = -9,
  WinErrBadPage = -10,
  WinErrUndefined = -11,
  ComErrNoModemControl = -13,
  ComErrBadIrq = -14,
  ComErrBadSplit = -19,
  ComErrNoSlot = -26,
  ComErrStillOpen = -27,
};

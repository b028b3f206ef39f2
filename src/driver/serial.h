#pragma once
#include <cstdint>
#include <string>

#include "driver/driver.h"

// The serial driver's operations. Each takes the port number (1..16) first and reports through
// err (0, or a DriverError); none blocks, prints or ends the program. Numbers are signed 16-bit.

// Port table and opening.
void ComSetPortAddress(Driver& d, int port, int address, int irq, int& err);
void ComGetPortAddress(Driver& d, int port, int& address, int& irq, int& err);
void ComUsePs2Ports(Driver& d);
void ComOpen(Driver& d, int port, int baud_code, int parity, int stop_bits, int data_bits, int& err);
void ComReconfigure(Driver& d, int port, int baud_code, int parity, int stop_bits, int data_bits, int& err);

// Transfer and status.
void ComSend(Driver& d, int port, const std::string& text, int& err);
std::string ComRead(Driver& d, int port, int max_count, int& err);
void ComRxCount(Driver& d, int port, int& count, int& err);
void ComTxStatus(Driver& d, int port, int& sent, int& waiting, int& err);
void ComModemStatus(Driver& d, int port, int& dcd, int& ri, int& dsr, int& cts, int& delta_dcd,
                    int& trailing_ri, int& delta_dsr, int& delta_cts, int& err);

// Lines, handshake, pause and close.
void ComDtrOn(Driver& d, int port, int& err);
void ComDtrOff(Driver& d, int port, int& err);
void ComRtsOn(Driver& d, int port, int& err);
void ComRtsOff(Driver& d, int port, int& err);
void ComCtsFlowOn(Driver& d, int port, int& err);
void ComCtsFlowOff(Driver& d, int port, int& err);
void ComSuspend(Driver& d, int port, int& err);
void ComResume(Driver& d, int port, int& err);
void ComClose(Driver& d, int port, int& err);

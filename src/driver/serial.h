#pragma once
#include <cstdint>
#include <string>

#include "driver/errors.h"

struct Driver;

// Each ring's size, receive and transmit, until ComSetBufferSplit moves the split.
constexpr int kDefaultRingSize = 8192;

// The serial driver's operations. Each takes the port number (1..16) first and reports through
// err (0, or a DriverError); none blocks, prints or ends the program. Numbers are signed 16-bit.

// Port table and opening.
void ComSetPortAddress(Driver& d, int port, int address, int irq, int& err);
void ComGetPortAddress(Driver& d, int port, int& address, int& irq, int& err);
void ComUsePs2Ports(Driver& d);
void ComOpen(Driver& d, int port, int baud_code, int parity, int stop_bits, int data_bits, int& err);
void ComReconfigure(Driver& d, int port, int baud_code, int parity, int stop_bits, int data_bits, int& err);
// Names the caller's link for a port ahead of the device the port table points at (standard I/O,
// a socket, with its telnet and UTF-8 layers); false when the driver's bus has no such links.
bool ComUseLink(Driver& d, int port, const std::string& link_name);
// Settles the UTF-8 question on a port whose link was named with ",utf8probe": the UTF-8 layer
// on when utf8, and answers_owed late answers taken out of the caller's bytes when they come.
// False when the port's link has no such layer.
bool ComEndUtf8Probe(Driver& d, int port, bool utf8, int answers_owed);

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

// Further operations, not used by the framework.
void ComSendBlock(Driver& d, int port, const char* data, int count, int& err);
// Fills text's existing characters from the receive ring; count = bytes taken.
void ComReadInto(Driver& d, int port, std::string& text, int& count, int& err);
// Takes at most max_count bytes into the memory block at data.
void ComReadInto(Driver& d, int port, int max_count, char* data, int& count, int& err);
// Bits of the last line status, bit 7 first.
void ComLineStatus(Driver& d, int port, int& b7, int& b6, int& b5, int& b4, int& b3, int& b2, int& b1,
                   int& b0, int& err);
void ComStatusRegisters(Driver& d, int port, int& line_status, int& modem_status, int& err);
void ComClearTx(Driver& d, int port, int& err);
// What is queued or held back for a larger write goes out now, not at the end of a gathering
// window: the sender is about to wait for an answer (an echo must not wait for more text).
void ComPushOut(Driver& d, int port, int& err);
void ComClearRx(Driver& d, int port, int& err);
void ComXonXoffOn(Driver& d, int port, int& err);
void ComXonXoffOff(Driver& d, int port, int& err);
void ComSetXoffTimeout(Driver& d, int port, int ticks, int& err);
void ComHoldTx(Driver& d, int port, int& err);
void ComReleaseTx(Driver& d, int port, int& err);
// Delay after each sent byte: in ticks, or in tenths of a second (x 182 / 100, halves up).
void ComSetCharDelay(Driver& d, int port, int ticks, int& err);
void ComSetCharDelayTenths(Driver& d, int port, int tenths, int& err);
void ComGetSettings(Driver& d, int port, int& baud_code, int& parity, int& stop_bits, int& data_bits,
                    int& err);
// The four line-error counters; each is zeroed as it is read.
void ComErrorCounts(Driver& d, int port, int& breaks, int& framing, int& parity, int& overrun, int& err);
void ComGetBufferSizes(Driver& d, int port, int& rx_size, int& tx_size, int& err);
// New receive size; the transmit ring takes the rest of the 16384 bytes. Both rings are emptied.
void ComSetBufferSplit(Driver& d, int port, int rx_size, int& err);
// 1-based position of the first waiting byte equal to value, oldest first; 0 if none.
void ComFindInRx(Driver& d, int port, int value, int& position, int& err);
void ComIsSuspended(Driver& d, int port, int& flag, int& err);
void ComRelease(Driver& d, int port, int& err);

// The serial part of the one-time initialisation (DriverInit calls it).
void SerialInit(Driver& d);
// One service pass over every bound port, then one timer tick. For tests that run the driver
// without its background thread (Driver::background_service = false).
void ComServiceOnce(Driver& d);
// The end-of-program clean-up: every UART the driver programmed is put back, the service stops,
// every port is unbound. Runs once; the Driver destructor calls it.
void SerialCleanUp(Driver& d);

#pragma once
#include <cstdint>
#include <string>

#include "dropfiles/fixed_text.h"

// Flags of the caller record: -1 on, 0 off.
constexpr int kOn = -1;
constexpr int kOff = 0;

// Everything the door knows about the caller and the call. Filled once by one drop-file reader
// (or the local login), read by everyone, written back by the same format's writer.
// "number" fields are single reals (float), as the BBS formats and the printed forms expect.
struct CallerRecord {
  // Profile, in the manner of a BBS user file.
  FixedText<24> City;
  FixedText<12> Password;  // carried only: never compared, shown or logged
  FixedText<13> DataPhone;
  FixedText<13> HomePhone;
  FixedText<20> LastDateOn;
  FixedText<5> LastTimeOn;
  FixedText<1> ExpertMode;
  FixedText<5> Protocol;
  int32_t SecurityLevel = 0;
  int16_t TimesOn = 0;
  int16_t PageLength = 0;
  int16_t Uploads = 0;
  int16_t Downloads = 0;
  double BytesLeft = 0;
  FixedText<20> ExpireDate;
  FixedText<50> Conferences;
  double DownloadKToday = 0;
  double UploadBytes = 0;
  int16_t ConferenceExited = 0;
  int32_t MemorizedMessage = 0;
  double DownloadLimitK = 0;
  FixedText<10> Expiration;
  int16_t WcLine9 = 0;
  FixedText<5> WcLine10;
  int16_t WcLine13 = 0;
  double WcLine14 = 0;
  FixedText<10> WcLine21;
  int16_t WcLine24 = 0;

  // The call.
  std::string DropFilePath;
  std::string BoardName;
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string SysopFullName;
  // "PCB14", "PCB121", "PCB122", "DOORSYS", "WILDCAT", "RBBS", "DOOR32", "LOCAL": DropFileKinds()
  std::string BbsType;
  std::string BbsSoftware;  // DOOR32.SYS line 4: the BBS's name and version
  std::string UserName;
  std::string FirstName;
  std::string LastName;
  int32_t BaudRate = 0;  // 1 = local mode: no caller, no port (unless RemoteLink)
  float PortNumber = 0;
  std::string PortName;  // as PCBOARD.SYS names it: "COM1:", "COM0:", "COM :"
  int CommType = -1;     // DOOR32.SYS line 1: 0 local, 1 serial, 2 telnet; -1 for the other formats
  int CommHandle = 0;    // DOOR32.SYS line 2: the socket or tty descriptor, or the COM port number
  // The caller is on a link the door was given (a socket, standard I/O): remote whatever the
  // rate says.
  bool RemoteLink = false;
  float DataBits = 0;
  float GraphicsMode = 0;  // 0 plain, 1 ANSI, 2 the third mode
  float TimeAllowed = 0;
  float LogoffMinute = 0;
  float MinutesRemaining = 0;
  std::string EntryTime;  // hh:mm
  // Minutes given back during the call (chat). LogoffMinute already holds them, and so do the
  // minutes left; only PCBOARD.SYS 14.x, which keeps its own credit count, is given them again.
  float TimeCredit = 0;
  float NodeNumber = 0;
  float RecordNumber = 0;
  int ScreenOn = 0;
  int PrinterOn = 0;
  int PageBell = 0;
  int CallerAlarm = 0;
  int SysopNext = 0;
  int ExitToDos = 0;

  bool Local() const { return BaudRate == 1 && !RemoteLink; }
};

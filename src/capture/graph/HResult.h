#pragma once

#include <cstdint>
#include <string>

// Result codes of the capture graph: the values the capture control shows in
// its messages ("Error %x: ..."). They follow the Windows HRESULT layout (bit 31
// set for a failure) so that the codes a user reports read as they always have.
//
// Every code the layer returns, in one place:
//
//   S_OK                     00000000  success
//   S_FALSE                  00000001  success, nothing to do
//   E_NOTIMPL                80004001  the object does not do this
//   E_NOINTERFACE            80004002  the object does not offer that interface
//   E_POINTER                80004003  a required object was missing
//   E_ABORT                  80004004  no graph event is waiting
//   E_FAIL                   80004005  unspecified failure (also every named
//                                      failure of KAVELO_SYNTHETIC_VIDEO_FAIL)
//   E_UNEXPECTED             8000FFFF  call out of order (e.g. a second graph)
//   E_OUTOFMEMORY            8007000E  a buffer could not be allocated
//   E_INVALIDARG             80070057  an argument is out of range
//   80070000 + errno                   a system call failed with that errno,
//                                      e.g. 80070013 ENODEV (device gone),
//                                      80070010 EBUSY, 8007001C ENOSPC
//   VFW_E_INVALIDMEDIATYPE   80040200  the media type is not supported
//   VFW_E_ALREADY_CONNECTED  80040204  the pin is already connected
//   VFW_E_NO_ACCEPTABLE_TYPES 80040207 the pins share no media type
//   VFW_E_NOT_CONNECTED      80040209  the pin is not connected
//   VFW_E_NOT_FOUND          80040216  no such filter, pin or interface
//   VFW_E_CANNOT_CONNECT     80040217  no way to connect the pins
//   VFW_E_CANNOT_RENDER      80040218  no renderer for the stream
//   VFW_E_NOT_STOPPED        80040224  the graph must be stopped first
//   VFW_E_TYPE_NOT_ACCEPTED  8004022A  the pin refuses that media type
//   VFW_S_DUPLICATE_NAME     0004022D  success; the filter got a changed name
using HRESULT = std::int32_t;

constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = MakeHResult(0x80040200u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHResult(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = MakeHResult(0x80040207u);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHResult(0x80040209u);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHResult(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = MakeHResult(0x80040218u);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeHResult(0x80040224u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeHResult(0x8004022Au);
constexpr HRESULT VFW_S_DUPLICATE_NAME = MakeHResult(0x0004022Du);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The code of a failed system call: 80070000 + errno.
constexpr HRESULT HResultFromErrno(int error)
{
    return MakeHResult(0x80070000u | (static_cast<std::uint32_t>(error) & 0xFFFFu));
}

// Upper-case hexadecimal without leading zeros, as the capture messages show codes.
std::string HResultHex(HRESULT hr);

// The errno of a failed system call's code; 0 for any other code.
int ErrnoOfHResult(HRESULT hr);

// A failed system call's code in words, as the system says it ("Device or
// resource busy"), with what the user can do where there is something
// (another program holding the device, the group "video"); empty for codes
// of no system call.
std::string HResultWords(HRESULT hr);

// A video device node that cannot be opened, in one line that names it:
// "/dev/video0: Permission denied - ..." with the hint to join the group
// "video" when access was refused. The program and kavelo-cli say it alike.
std::string AccessHint(const std::string& path, int error);

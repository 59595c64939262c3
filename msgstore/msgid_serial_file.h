#pragma once

// The last MSGID serial of the whole system, kept in one small file of the
// configuration directory so that serials never repeat across programs and
// processes: every program that writes messages shares it.

#include <cstdint>
#include <string>

// Binds the serials of this process to the file (a native path); empty
// unbinds them (serials are then unique within the process only).
void SetMsgIdSerialFile(std::string native_path);

// Under an exclusive lock on the file: the serial to hand out, wanted or,
// when that is not above the serial the file holds, that serial + 1; it is
// stored as the new last serial. A missing or damaged file counts as
// holding nothing, so wanted (the clock's value) is taken. False when no
// file is bound or it cannot be used; *serial is then left alone.
[[nodiscard]] bool ReserveSystemMsgIdSerial(uint32_t wanted, uint32_t* serial);

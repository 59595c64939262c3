#pragma once

// IMPORT: received netmail for this system goes from the netmail folder
// into the BBS netmail area whose address fits best.

#include "baselib/zllib.h"

class Area;
class MailProcessor;

// The netmail area (type 'N', not passthrough) whose main AKA agrees with
// the address in the most leading parts (zone, net, node, point); the
// first one in list order on a tie. Null when there is none.
Area* FindNetmailAreaFor(MailProcessor& run, const FtnAddress& address);

// The IMPORT command.
void ImportMailbox(MailProcessor& run);

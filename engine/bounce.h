#pragma once

// Netmail that the system writes about other netmail: a bounce back to the
// sender of a netmail that cannot be delivered. (Return receipts are
// written by the netmail import, TossEngine::SendReturnReceipt.) Both are
// ordinary local netmail in the netmail folder afterwards and go out with
// the next PACK.

class Link;
class MailProcessor;
class MEMMSG;

// Writes the bounce of msg into the netmail folder and asks for a PACK in
// this run. link: the system the message was to travel through (null when
// none); a passive link is named in the explanation. Nothing without a
// message or a netmail folder. True when the bounce was written.
bool BounceNetmail(MailProcessor& run, Link* link, const MEMMSG* msg);

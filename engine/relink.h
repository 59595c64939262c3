#pragma once

// Talking to the area managers of other systems: RELINK orders again every
// area a link has, and an area a link asks for that is not configured here
// is ordered from an uplink that carries it. The requests are netmails in
// the netmail folder; they leave with the next PACK.

#include <string>
#include <string_view>

class Area;
class Link;
class MailProcessor;

// RELINK: one request per link naming the active echo areas it has (with
// `uplink_areas_only`, those whose uplink it is). True when at least one
// request was written.
bool RelinkAreas(MailProcessor& run, bool uplink_areas_only);

// Orders `tag` from the first uplink that carries it and creates the area
// as configured but inactive, with the uplink and `link` connected. Null
// when no uplink qualifies (or `link` lacks ForwardMgr). The area belongs
// to the run's area list.
Area* ForwardRequestToUplink(MailProcessor& run, Link* link, std::string_view tag);

// Looks the tag up in an uplink's area-list file; *description gets the
// rest of its line. A file name that is empty, missing or unreadable counts
// as a match.
bool ScanAreaListe(MailProcessor& run, const std::string& file, std::string_view tag,
                   std::string* description);

/*
 * Prints the German help screen of the posting program to the console, from a title bar through
 * the parameters to examples. PrintPosterUsage passes each screen line to Line, which writes the
 * coloured pieces in order and then ends the line.
 */
#include <initializer_list>
#include <string>
#include <utility>

#include "baselib/zllib.h"
#include "config/console_text.h"
#include "config/tosser_base.h"
#include "tools/poster.h"

namespace {

// Console attributes with the background in the high four bits and the foreground in the low four:
// 0x1E is 1 (blue) behind 14 (yellow).
constexpr int kTitle = 0x1E;     // yellow on blue
constexpr int kProgram = 0x0F;   // white
constexpr int kArgument = 0x0E;  // yellow
constexpr int kOption = 0x0B;    // light cyan
constexpr int kText = 0x07;      // grey

using Piece = std::pair<std::string, int>;

// Adds no space between pieces, so the gaps must be part of their texts.
void Line(std::initializer_list<Piece> pieces) {
  for (const Piece& piece : pieces) WriteConsoleText(piece.first, piece.second);
  ConsoleNewLine();
}

// A whole line in grey; an empty text gives a blank line.
void Line(const std::string& text) { Line({{text, kText}}); }

}  // namespace

void PrintPosterUsage() {
  const std::string name = "Hans_Muster";
  const std::string orig = "2:2490/1000";
  const std::string dest = "2:2490/1001";
  // Fills 20 columns after an example value. Name and both addresses are 11 characters long, so
  // the defaults line up; a value of another length would shift its own line.
  const std::string tail = std::string(14, ' ') + "\"" + std::string(5, ' ');
  // The title bar runs to the end of the line.
  Line({{PAD(" ZLMPost v" + std::string(kProgramVersion) +
                 "                                  MailUtility zu Zelmor",
             79),
         kTitle}});
  Line("");
  Line("ZLMPost postet ein Textfile in ein Echomail-Area oder ins Netmailfolder");
  Line("");
  Line({{"ZLMPOST.EXE  ", kProgram},
        {"textfilename echoareaname ", kArgument},
        {"[-subj: -to: -from: -orig: -dest:]", kOption}});
  Line({{"ZLMPOST.EXE  ", kProgram},
        {"textfilename NETMAIL[,gruppen|@akafile] ", kArgument},
        {"[-parameter]", kOption}});
  Line("");
  Line("optionale Parameter");
  Line({{"     -subj:betreff_text", kOption}});
  Line({{"     -to:Alle_Points   ", kOption}, {"      Voreinstellung: All", kText}});
  Line({{"     -from:" + name, kOption}, {tail + ": ZLM Post", kText}});
  Line({{"     -orig:" + orig, kOption}, {tail + ": Zelmor <MainAka>", kText}});
  Line({{"     -dest:" + dest, kOption}, {tail + ": Zelmor <MainAka>", kText}});
  Line({{"{+}  -f              ", kOption},
        {"(Netmail only Option)   Subject ist ein File", kText}});
  Line("in keinem Parameter darf ein Leerzeichen vorhanden sein, Leerzeichen sind");
  Line("durch  _  zu ersetzen. ZLMPost entfernt/replaced _ in Msg durch Leerzeichen.");
  Line("");
  Line("Beispiel:");
  Line({{"ZLMPOST.EXE c:\\conect.txt STATISTIK.NEW -subj:Connectliste -From:" + name, kProgram}});
  Line("posten einer Netmail an alle Downlinks einer Gruppe durch NETMAIL,GRUPPE");
  // The umlaut is the single byte 0x81; the r after it is no hex digit and so ends the escape.
  Line("ersetzen z.B. ZLMPOST textfile NETMAIL,ABC      <- f\x81r Gruppe A,B und C");
  Line("ZLMPOST.EXE c:\\conect.txt NETMAIL,@mylinks.txt  <- Netmail an in mylinks.txt");
  Line("                          angegebenen Links (eine Aka pro Zeile)");
}

#include <cstdio>

// Until the run object stands, ZLM only knows its usage text.
int main() {
  std::puts("Zelmor v2.50: ZLM TOSS|TOSSII|SCAN|PACK|IMPORT|MGR|NOTIFY|RELINK|AUTO|CLEAN|SAYERR|BAD|ZIP|UNZIP|COMPILE [-Debug] [-NoZip]");
  return 0;
}

// Process entry of zarn.
#include <clocale>

#include "front/options.h"
#include "match/match.h"

int main(int argc, char** argv)
{
    setlocale(LC_CTYPE, "");
    LoadNationalTables();
    RunZarn(argc, argv);
}

// Qt by itself: brings the toolkit up as the program does, with nothing of the program's
// around it, so that a test can hold what the program writes at start-up against what Qt
// writes there on its own. Built twice: as the program starts, and in the tests' own
// surroundings, as the shell probe starts.
#include <QApplication>

#ifdef LICHT_PLAIN_SURROUNDINGS
#include "surroundings.h"

static const fixture::PlainSurroundings plainSurroundings;
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return 0;
}

// The viewer program: everything it does lives in the viewer library, so
// tests can run the same entry in-process.
#include "viewer/pemtor_application.h"

int main(int argc, char** argv) { return Pemtor::runPemtor(argc, argv); }

#include "app/entry.h"

int main(int argc, char** argv) { return velmora::velmoraMain(argc, argv); }

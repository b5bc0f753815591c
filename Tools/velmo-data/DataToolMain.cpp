// velmo-data: builds a bundle's Data folder from a description and prints
// the contents of serialized files and asset-bundle archives as JSON.

#include "Tools/velmo-data/DataToolCommandLine.h"

int main(int argc, char** argv)
{
    return RunDataToolCommandLine(argc, argv, nullptr);
}

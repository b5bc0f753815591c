// The stand-in player's own library: what a relink of it changes is the
// file, which is what the run cache must notice.
extern "C" int StandInLibraryVersion()
{
    return 1;
}

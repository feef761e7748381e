#pragma once
// The server host of the running program: creates the server object through the RPC proxy,
// starts the registered server when none answers, writes and registers the server program that
// the program carries.
//
// The carried server is the file KVR_SERVER_IMAGE names, else "rurez" in the program's folder;
// it is copied only when it is judged as a program to be started is (diag::ProgramFile), since
// the copy runs as this user. It is installed into KVR_SERVER_INSTALL_DIR, else
// <user data folder>/kvr/; when the folder rule (diag::PrivateFolder, which judges the whole way
// to the folder as a program's start judges it, before anything is made) refuses that folder, or
// its file system runs no programs, into the first of the private temporary folders that is
// neither (commserver::privateTempFolders, then the runtime folder's "kvr"). A copy found there
// with the same contents is kept only when it could be started as it lies; one that someone else
// could change, or that is not executable, is written afresh. A registration that cannot be read
// (the settings file is unreadable, or holds none) does not keep the server from starting: the
// host starts the server where it installs it. Nor does a registered program that is missing, refused or cannot be
// started: the copy the host installed, or one an earlier run installed where this one would, is
// started in its place, whether the registration could be written or not; what kept the
// registered one from it is named when nothing can be started. A registration that cannot be
// written is said once on the terminal, and the server's own is then not tried.
//
// Only the program's own server is used: one that runs as this user (the peer of its socket) and
// holds the lock of its folder. A socket that something else serves is passed over, the server
// started in its place says so once, and the server's folder is one the rule takes (no other user
// may write in it).
//
// Two programs that start or install the server at once end with one server, installed in one
// place: each writes the file under a name of its own and renames it into place (one that is
// there already with the same contents is left as it is), and a server that another program
// started is waited for while it holds its lock.
//
// A server that cannot start says why on its standard output, which the host reads from a file
// without a name in the server's folder: the wait for its socket ends as soon as it has ended. One
// that does not open its socket within the deadline is ended. The host's failure cause names what
// happened to it.
//
// An older server found running is asked to end (its lock names its process), and the host
// waits for its socket to close before the update writes the new one; a server ends by itself a
// few seconds after its last client has gone.
//
// Every step that waits for a server to start or to end (and the copy of the program, and the
// connection to a named machine) runs on a thread of its own while the windows' events go on:
// the windows answer while the program waits.

#include <string>

#include "client/clientservices.h"
#include "diagnostics/fileaccess.h"

namespace kvr::commserver {
class CommServerProxy;
}

namespace kvr::client {

// Port of a server on a named machine when the name carries none ("machine:port").
inline constexpr std::uint16_t RemoteServerPort = 2010;

class TLocalServerHost : public IServerHost {
public:
    HResult CreateLocal(std::shared_ptr<ICommServer>& Server) override;
    HResult CreateRemote(const std::string& Machine, std::shared_ptr<ICommServer>& Server) override;
    std::string RegisteredCommandLine() override;
    std::string InstallFolder() override;
    std::string TempFolder() override;
    bool WriteServerImage(const std::string& Path) override;
    void RunRegistration(const std::string& Path) override;
    bool ServerRunning() override;
    void DebugOutput(const std::string& Line) override;
    int UdpPortInUse() const override { return FUdpPortInUse; }
    std::string FailureCause() const override { return FFailureCause; }
    void Terminate() override;

    // Where the carried server program is.
    static std::string CarriedServerPath();
    // The copy of it that this host installed, else the place it would install it into now.
    std::string InstalledCopy();

private:
    // The steps of CreateLocal and WriteServerImage that wait, run aside.
    HResult ReachOrStart(const std::string& Folder, std::shared_ptr<kvr::commserver::CommServerProxy>& Proxy,
                         std::string& Refused);
    bool WriteServerImageHere(const std::string& Path);

    std::int64_t StartedPid = 0; // the server this host started, until it asks it to end
    int FStarts = 0;
    int FUdpPortInUse = 0;
    std::string FFailureCause;
    std::string FInstalledPath;               // where this host last wrote the server
    kvr::diag::FolderChoice FTempChoice;      // the temporary folder's choice, with its refusals
    bool FTempNoPrograms = false;             // ... one of which was that no program runs there
};

} // namespace kvr::client

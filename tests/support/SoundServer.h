#pragma once
// A PulseAudio of the test's own: no configuration of the machine's (no default script, no
// session bus, no autospawn), a null sink named "game" and its socket in a folder of its own.
// It can be stopped (SIGSTOP), killed and started again on the same socket, as a player's sound
// server that freezes, crashes or restarts. Ended (continued first, so that a SIGKILL is not left
// pending on a stopped process) with the object, whatever happens to the test; and with the test
// program, should that end first.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace QORTest {

class OwnSoundServer {
public:
    explicit OwnSoundServer(const std::filesystem::path& folder);
    ~OwnSoundServer();
    OwnSoundServer(const OwnSoundServer&) = delete;
    OwnSoundServer& operator=(const OwnSoundServer&) = delete;

    // Why a server cannot be had here (empty when one runs): pulseaudio missing or refusing.
    std::string whyNot() const;
    bool ready() const { return m_ready; }
    // PULSE_SERVER's value for a client.
    const std::string& address() const { return m_address; }
    std::string clientConfig() const { return (m_folder / "client.conf").string(); }
    // What a client of it needs: the OpenAL Soft backend, the server and the client's settings.
    std::map<std::string, std::string> clientVariables() const;
    // The server's own output, every start of it.
    std::string said() const;
    void stop() const;
    // Killed (SIGKILL) as a crash kills it, and waited for.
    void kill();
    // Started again on the same socket; whether it takes connections.
    bool start();
    // The streams that clients play on it now ("pactl list short sink-inputs"): -1 when pactl
    // cannot tell.
    int playingStreams() const;
    // The loudest sample (0 to 1) of what its sink plays over the next `seconds`, read from the
    // sink's monitor with parec; -1 when it cannot be recorded.
    double loudestPlayed(double seconds) const;

private:
    bool running();
    // Runs a client tool of PulseAudio's against the server; its status, its output in `out`.
    int runClient(const std::string& command, std::string& out) const;

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    int m_starts = 0;
    bool m_ready = false;
    std::string m_address;
};

}  // namespace QORTest

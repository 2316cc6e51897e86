/*
 * Finds who listens on a TCP port in two passes. The first scans the kernel socket tables for
 * listening rows on the port and collects their socket inodes. The second walks each process's
 * descriptor links for a "socket:[inode]" that matches. The inode set is the only state the two
 * passes share. The process walk runs only when some inode was found, and it stops at the first
 * holder.
 */
#include "platform/PortUse.h"

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/FileSystem.h"

namespace vkr {
namespace {

constexpr const char* kListenState = "0A";

// Inodes of the listening sockets on port in one of /proc/net/tcp, tcp6. Each
// row: "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode".
void CollectListeningInodes(const char* table, int port, std::set<std::string>& inodes) {
    // An unreadable table counts as empty, so an IPv4 answer still comes back when tcp6 cannot be
    // read.
    std::istringstream rows(ReadWholeFile(table).value_or(""));
    std::string row;
    std::getline(rows, row);  // the heading
    while (std::getline(rows, row)) {
        std::istringstream fields(row);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
              inode)) {
            continue;
        }
        const size_t colon = local.rfind(':');
        if (state != kListenState || colon == std::string::npos) continue;
        // The local field is "ADDR:PORT" with the port in hexadecimal, so port 8080 appears as
        // 1F90. stoi throws on text that is not hexadecimal, and FindPortUse catches it.
        if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
    }
}

bool HoldsSocket(int pid, const std::set<std::string>& inodes) {
    constexpr std::string_view kSocketPrefix = "socket:[";
    std::error_code error;
    const std::filesystem::directory_iterator end;
    // The walk uses error codes, not exceptions. A process may exit, or deny access to its fd
    // folder, during the walk; that only ends the walk with false.
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error); !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(it->path(), linkError).string();
        if (linkError || target.rfind(kSocketPrefix, 0) != 0 || target.back() != ']') continue;
        // For "socket:[12345]" this gives "12345", the same text the tables hold in their inode
        // column.
        const std::string inode = target.substr(kSocketPrefix.size(), target.size() - kSocketPrefix.size() - 1);
        if (inodes.count(inode) > 0) return true;
    }
    return false;
}

}  // namespace

PortUse FindPortUse(int port) {
    PortUse use;
    std::set<std::string> inodes;
    try {
        CollectListeningInodes("/proc/net/tcp", port, inodes);
        CollectListeningInodes("/proc/net/tcp6", port, inodes);
    } catch (const std::exception&) {
        // A row that is not hexadecimal: the table is not what the kernel writes.
    }
    // A throw while reading the tcp table skips tcp6 too, but inodes gathered before the throw
    // still count.
    use.listening = !inodes.empty();
    if (!use.listening) return use;
    for (const ProcessEntry& entry : ListProcesses()) {
        // Processes are tried in ascending pid order. The first one holding any of the inodes is
        // reported, and holder stays empty when no readable fd folder matches.
        if (HoldsSocket(entry.pid, inodes)) {
            use.holder = entry;
            break;
        }
    }
    return use;
}

}  // namespace vkr

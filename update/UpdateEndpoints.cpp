/*
 * Builds the update and resolver host names from environment variables, falls back to build-time
 * defaults, lets command-line options override both, and forms the two request URLs from whichever
 * hosts result.
 */
#include "update/UpdateEndpoints.h"

#include <cstdlib>
#include <string_view>

namespace vkr {
namespace {

// An unset variable and one set to "" both give the build default, so the environment alone cannot
// blank a host.
std::string Setting(const char* environmentName, const char* buildDefault) {
    const char* value = std::getenv(environmentName);
    return value && *value ? std::string(value) : std::string(buildDefault);
}

}  // namespace

UpdateEndpoints UpdateEndpoints::FromEnvironment() {
    return {Setting("VKR_UPDATE_HOST", VKR_UPDATE_HOST_DEFAULT),
            Setting("VKR_RESOLVER_HOST", VKR_RESOLVER_HOST_DEFAULT)};
}

UpdateEndpoints UpdateEndpoints::FromCommandLine(int argc, const char* const* argv) {
    UpdateEndpoints endpoints = FromEnvironment();
    // Arguments are read from argv[1] in order, so a later copy of an option wins, and
    // "--update-host=" with nothing after it sets the host to "".
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        constexpr std::string_view kUpdateHost = "--update-host=";
        constexpr std::string_view kResolverHost = "--resolver-host=";
        if (argument.starts_with(kUpdateHost)) endpoints.updateHost = argument.substr(kUpdateHost.size());
        if (argument.starts_with(kResolverHost)) endpoints.resolverHost = argument.substr(kResolverHost.size());
    }
    return endpoints;
}

std::string UpdateEndpoints::SourceListUrl() const { return "https://" + updateHost + "/vkr/source.txt"; }

std::string UpdateEndpoints::ResolveUrl(const std::string& shareLink) const {
    return "https://" + resolverHost + "/api-lanzou_jx?url=" + shareLink;
}

}  // namespace vkr

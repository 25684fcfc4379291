// The install pipeline of one catalog entry, as the install worker runs it: check the entry
// again, check the address and stated size, download the package into the staging area, unpack
// it under a temporary name, check its manifest against the entry's version, and only then give
// it the slug's staging name. A failure leaves neither the package file nor any unpacked folder
// behind; a crash leaves only names the start-up housekeeping deletes. Any thread (the worker).
#pragma once

#include <string>

#include "base/result.h"
#include "extensions/catalog.h"
#include "extensions/folder/extension_paths.h"

namespace kv {

// On success ".staging/<slug>" holds the checked package.
Result<void> install_store_package(const Entry& entry, const ExtensionsFolder& extensions_folder);

// The manifest of the unpacked folder must state exactly `version`; else "manifest mismatch".
Result<void> check_package_manifest(const std::string& folder, const std::string& version);

}  // namespace kv

#pragma once
// A photo library over a fresh copy of the sample library (Resources/SamplePhotos) with known
// modification dates, served by Photos::PhotoLibrary::shared() with access authorised.
#include "Platform/Photos/Asset.h"

#include <gtest/gtest.h>

#include <string>

namespace PhotoTest {

// Copies the sample library into a new folder under the test program's data root and returns it.
// Modification dates: every file gets 2026-01-01 plus its index in `order` hours (files not in
// the list keep the copy's date), so "newest first" is the reverse of `order`.
std::string makeLibraryFolder();

// The identifiers of a fetch, in order.
std::vector<std::string> identifiers(const Photos::FetchResult<Photos::AssetPtr>& result);

class PhotoFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string root;
};

} // namespace PhotoTest

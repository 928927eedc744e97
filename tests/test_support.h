// Puts an image in memory behind the sector reader and mounts it, so the
// FAT12 and catalogue layers can be tested without the host layer.
#pragma once

#include <cstring>

#include "fat12/volume.h"
#include "image/archive_image.h"
#include "tests/image_builder.h"

namespace kelvo_test {

class MountedImage {
public:
    explicit MountedImage(const Bytes& bytes) : bytes_(bytes) {
        archive_.kind = MsaImage;
        archive_.image.bytes = bytes_.data();
        archive_.image.size = uint32_t(bytes_.size());
        archive_.image.expanded = uint32_t(bytes_.size());
        CurrentArchive = &archive_;
        result_ = MountVolume(volume_);
    }
    ~MountedImage() {
        CurrentArchive = nullptr;
        CurrentVolume = nullptr;
    }
    VolumeResult result() const { return result_; }
    VolumeState& volume() { return volume_; }

private:
    Bytes bytes_;
    ArchiveImage archive_;
    VolumeState volume_;
    VolumeResult result_;
};

}  // namespace kelvo_test

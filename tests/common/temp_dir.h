// A fresh folder in the system's temporary directory ($TMPDIR or /tmp),
// removed with everything in it when the object goes.
#ifndef TARVEX_TEST_TEMP_DIR_H
#define TARVEX_TEST_TEMP_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testutil {

// The path of a name in the system's temporary directory.
inline std::string temp_path(const std::string &name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

class TempDir {
  public:
    TempDir()
    {
        std::string tmpl = temp_path("tarvex-test-XXXXXX");
        if (mkdtemp(tmpl.data()))
            path_ = tmpl;
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Empty when the folder could not be made.
    const std::string &path() const { return path_; }
    // Writes `content` to a file of the folder; returns its path.
    std::string write(const std::string &name, const std::string &content) const
    {
        std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

  private:
    std::string path_;
};

} // namespace testutil

#endif

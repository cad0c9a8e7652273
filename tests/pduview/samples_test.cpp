// The committed sample captures: one for each PDU of the library, each the
// bytes of its section of samples/captures.txt, each as long as its
// command_length says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "vectors.h"
#include "wire_be32.h"

namespace {

const std::string dir = SAMPLES_DIR;

TEST(Samples, OnePerPduMatchingTheirHexText)
{
    auto sections = testutil::read_vectors(dir + "/captures.txt");
    std::set<std::string> names;
    for (const auto &[name, bytes] : sections) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "section given twice";
        ASSERT_GE(bytes.size(), 16u);
        uint32_t length = load_be32(bytes.data());
        EXPECT_EQ(length, bytes.size());
        std::ifstream in(dir + "/" + name + ".bin", std::ios::binary);
        testutil::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(testutil::to_hex(file), testutil::to_hex(bytes)) << "rerun samples/make_captures.sh";
    }
    std::set<std::string> pdus;
#define TVX_PDU(name, constant, id) pdus.insert(#name);
#include "def_frame/pdus.def"
    EXPECT_EQ(names, pdus);
}

} // namespace

#include "neural/safetensors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace velmora::neural {
namespace {

// A file of the given header text and data bytes; the header padded with
// blanks, as writers do, so that the data starts 8-byte aligned.
std::string file(std::string header, const std::string& data) {
  while (header.size() % 8 != 0) header += ' ';
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((header.size() >> (8 * i)) & 0xff);
  return bytes + header + data;
}

const std::string kGood =
    R"({"__metadata__":{"format":"pt"},"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
    R"("b":{"dtype":"F16","shape":[1,2],"data_offsets":[8,12]}})";

std::string goodData() {
  std::string data(12, '\0');
  const float values[2] = {1.5f, -2.f};
  std::memcpy(data.data(), values, 8);
  return data;
}

TEST(SafeTensors, ReadsTensorsAndMetadata) {
  auto parsed = SafeTensors::parse(FileBytes(file(kGood, goodData())));
  ASSERT_EQ(parsed.index(), 0u) << std::get<std::string>(parsed);
  const SafeTensors& t = std::get<SafeTensors>(parsed);
  ASSERT_NE(t.find("a"), nullptr);
  EXPECT_EQ(t.find("a")->floats()[1], -2.f);
  EXPECT_EQ(t.find("b")->shape, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(t.find("b")->type, ElementType::f16);
  EXPECT_EQ(t.metadata().at("format"), "pt");
  EXPECT_EQ(t.find("c"), nullptr);
}

// Each damage a file can have that a reader trusting its header would
// read past, or be misled by.
TEST(SafeTensors, RefusesDamagedFiles) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string data = goodData();
  const Case cases[] = {
      {"shorter than the length field", std::string(5, '\0')},
      {"truncated data", file(kGood, data.substr(0, 10))},
      {"a header length past the end", file(kGood, data).substr(0, 40)},
      {"bytes after the last tensor", file(kGood, data + "xx")},
      {"a header that is not JSON", file("{not json", data)},
      {"a header that is no object", file("[1,2]", data)},
      {"an unknown type",
       file(R"({"a":{"dtype":"F64","shape":[1],"data_offsets":[0,8]}})", std::string(8, '\0'))},
      {"data shorter than its shape",
       file(R"({"a":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", std::string(8, '\0'))},
      {"a negative dimension",
       file(R"({"a":{"dtype":"F32","shape":[-2],"data_offsets":[0,8]}})", std::string(8, '\0'))},
      {"overlapping tensors", file(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
                                   R"("b":{"dtype":"F32","shape":[2],"data_offsets":[4,12]}})",
                                   std::string(12, '\0'))},
      {"a gap between tensors", file(R"({"a":{"dtype":"F32","shape":[1],"data_offsets":[0,4]},)"
                                     R"("b":{"dtype":"F32","shape":[1],"data_offsets":[8,12]}})",
                                     std::string(12, '\0'))},
      {"offsets backwards",
       file(R"({"a":{"dtype":"F32","shape":[0],"data_offsets":[8,4]}})", std::string(8, '\0'))},
      {"no offsets", file(R"({"a":{"dtype":"F32","shape":[1]}})", std::string(4, '\0'))},
      {"a shape that overflows",
       file(R"({"a":{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,4]}})",
            std::string(4, '\0'))},
  };
  for (const Case& c : cases) {
    auto parsed = SafeTensors::parse(FileBytes(c.bytes));
    EXPECT_EQ(parsed.index(), 1u) << c.what;
  }
}

TEST(SafeTensors, NamesTheFileThatCannotBeOpened) {
  auto opened = SafeTensors::open("/nonexistent/model.safetensors");
  ASSERT_EQ(opened.index(), 1u);
  EXPECT_NE(std::get<std::string>(opened).find("/nonexistent/model.safetensors"),
            std::string::npos);
}

}  // namespace
}  // namespace velmora::neural

// SPDX-License-Identifier: Apache-2.0
#include "engine/learning/service_text.h"
#include "platform/kernel/exception.h"
#include "tests/engine/learning/services.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Learning {
namespace {

using Json = nlohmann::json;
using Mode = RemoteInference::TextToImageGuidanceMode;
using Aspect = RemoteInference::TextToImageAspect;
using HttpServer = LoopbackServer<httplib::Server>;

std::string GetToken(httplib::Request const& request) { return request.get_header_value("Authorization"); }

TEST(OpenAIProtocol, SendsTheRequestAndTakesPicturesAndTheRewrittenPrompt) {
    HttpServer host;
    Json seen;
    std::string token, encoding;
    host.server.Post("/v1/images/generations", [&](httplib::Request const& request, httplib::Response& response) {
        seen = Json::parse(request.body);
        token = GetToken(request);
        encoding = request.get_header_value("Accept-Encoding");
        Json answer;
        for (int i = 0; i != 2; ++i)
            answer["data"].push_back({{"b64_json", EncodeBase64(Encode(MakePicture(60, 40, i)))},
                                      {"revised_prompt", "a red\x1b[31m fox \xE2\x80\xAE"
                                                         "no"}});
        response.set_content(answer.dump(), "application/json");
    });
    host.Start();
    auto options = OptionsFor(host.GetUrl() + "/v1/");
    options.token = "secret-1234";
    options.model = "house-model";
    auto request = Ask("a \"fox\"\n\x01", 2);
    request.secondaryPrompt = "dogs";
    request.style = RemoteInference::GenerationStyle::Vector;
    request.aspect = Aspect::Wide;
    request.model.side = 1024;
    request.model.quality = "high";
    auto const generator = MakeServiceGenerator(options);
    EXPECT_EQ(generator->GetDefaultModel().name, Kernel::String("house-model"));
    ImageGenerator::Answer answer;
    auto const result = Generate(*generator, request, answer);
    ASSERT_EQ(result.code, 0) << result.detail.view();
    auto const prompt = seen["prompt"].get<std::string>();
    EXPECT_TRUE(prompt.starts_with("a \"fox\"\n\x01, flat shapes")) << prompt;
    EXPECT_TRUE(prompt.ends_with("Avoid: dogs")) << prompt;
    EXPECT_EQ(seen["model"], "house-model");
    EXPECT_EQ(seen["n"], 2);
    EXPECT_EQ(seen["size"], "1024x576");
    EXPECT_EQ(seen["quality"], "high");
    EXPECT_EQ(seen["response_format"], "b64_json");
    EXPECT_EQ(token, "Bearer secret-1234");
    EXPECT_EQ(encoding, "");
    ASSERT_EQ(answer.images.size(), 2u);
    EXPECT_TRUE(ShowsPicture(*answer.images[1], *MakePicture(60, 40, 1)));
    EXPECT_EQ(answer.images[0]->GetProfile(),
              Raster::ICCManager::GetInstance().GetDefaultProfile(Raster::ColourModel::RGB));
    EXPECT_EQ(answer.prompt, Kernel::String("a red [31m fox no"));
}

TEST(OpenAIProtocol, FetchesPicturesFromItsOwnHostOnly) {
    HttpServer host, other;
    std::string address, tokenAtPicture;
    std::atomic<int> othersCalls{0};
    host.server.Post("/v1/images/generations", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content(Json{{"data", {{{"url", address}}}}}.dump(), "application/json");
    });
    auto const servePicture = [](httplib::Response& response) {
        response.set_content(Encode(MakePicture(30, 20, 3)), "image/png");
    };
    host.server.Get("/made/1.png", [&](httplib::Request const& request, httplib::Response& response) {
        tokenAtPicture = GetToken(request);
        servePicture(response);
    });
    other.server.Get(".*", [&](httplib::Request const&, httplib::Response& response) {
        ++othersCalls;
        servePicture(response);
    });
    host.Start();
    other.Start();
    auto options = OptionsFor(host.GetUrl());
    options.token = "secret-1234";
    for (auto const& good : {std::string("/made/1.png"), host.GetUrl() + "/made/1.png"}) {
        address = good;
        ImageGenerator::Answer answer;
        auto const result = Generate(*MakeServiceGenerator(options), Ask("fox"), answer);
        ASSERT_EQ(result.code, 0) << result.detail.view();
        EXPECT_TRUE(ShowsPicture(*answer.images.at(0), *MakePicture(30, 20, 3)));
        EXPECT_EQ(tokenAtPicture, "Bearer secret-1234");
    }
    for (auto const& bad :
         {other.GetUrl() + "/made/1.png", std::string("file:///etc/passwd"), std::string("//example.org/a")}) {
        address = bad;
        EXPECT_EQ(Generate(options, Ask("fox")).code, RemoteInference::BadAnswer) << bad;
    }
    EXPECT_EQ(othersCalls, 0);
}

TEST(OpenAIProtocol, SendsAGuidanceImageAsForm) {
    HttpServer host;
    httplib::MultipartFormDataMap files;
    host.server.Post("/v1/images/edits", [&](httplib::Request const& request, httplib::Response& response) {
        files = request.files;
        response.set_content(Json{{"data", {{{"b64_json", EncodeBase64(Encode(MakePicture(8, 8)))}}}}}.dump(),
                             "application/json");
    });
    host.Start();
    auto request = Ask("more sky");
    auto const guidance = MakePicture(40, 30);
    guidance->GetRow(3, 5)[7] = 0;
    request.guidanceImage = guidance;
    request.guidanceMode = Mode::Fill;
    ASSERT_EQ(Generate(OptionsFor(host.GetUrl()), request).code, 0);
    std::multimap<std::string, httplib::MultipartFormData> const fields(files.begin(), files.end());
    auto const get = [&](char const* name) {
        auto const found = fields.find(name);
        return found == fields.end() ? std::string() : found->second.content;
    };
    EXPECT_EQ(get("prompt"), "more sky");
    EXPECT_EQ(get("n"), "1");
    EXPECT_EQ(get("size"), "1024x1024");
    auto const maskFile = get("mask");
    auto const mask = Raster::MakeBitmapFromImage(Raster::DecodeImage(std::as_bytes(std::span(maskFile))));
    EXPECT_TRUE(ShowsPicture(*mask, *guidance));
    EXPECT_EQ(get("image"), get("mask"));
    request.guidanceMode = Mode::Close;
    ASSERT_EQ(Generate(OptionsFor(host.GetUrl()), request).code, 0);
    EXPECT_EQ(files.count("mask"), 0u);
}

TEST(WebUIProtocol, SendsTheRequestPollsProgressAndTakesPictures) {
    HttpServer host;
    Json seen;
    std::atomic<bool> wasPolled{false};
    host.server.Get("/sdapi/v1/progress", [&](httplib::Request const&, httplib::Response& response) {
        response.set_content(R"({"progress":0.375,"state":{"job":"x"},"current_image":null})", "application/json");
        wasPolled = true;
    });
    host.server.Post("/sdapi/v1/txt2img", [&](httplib::Request const& request, httplib::Response& response) {
        seen = Json::parse(request.body);
        while (!wasPolled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Json answer;
        answer["images"] = {"data:image/png;base64," + EncodeBase64(Encode(MakePicture(64, 48, 5))),
                            EncodeBase64(Encode(MakePicture(64, 48, 6))), EncodeBase64(Encode(MakePicture(64, 48, 7)))};
        answer["info"] = Json{{"prompt", "a fox, expanded"}, {"index_of_first_image", 1}}.dump();
        response.set_content(answer.dump(), "application/json");
    });
    host.Start();
    auto request = Ask("a fox", 2);
    request.secondaryPrompt = "dogs";
    request.aspect = Aspect::Portrait;
    request.model.side = 600;
    request.model.steps = 12;
    request.model.sampler = "Euler a";
    request.model.name = "m.safetensors";
    std::vector<float> reports;
    InferenceCall const call(
        [](float fraction, void* data) { static_cast<std::vector<float>*>(data)->push_back(fraction); }, &reports);
    ImageGenerator::Answer answer{request.prompt, {}};
    auto const result =
        MakeServiceGenerator(OptionsFor(host.GetUrl(), Protocol::WebUI))->Generate(request, answer, call);
    ASSERT_EQ(result.code, 0) << result.detail.view();
    EXPECT_EQ(seen["prompt"], "a fox");
    EXPECT_EQ(seen["negative_prompt"], "dogs");
    EXPECT_EQ(seen["width"], 400);
    EXPECT_EQ(seen["height"], 600);
    EXPECT_EQ(seen["n_iter"], 2);
    EXPECT_EQ(seen["steps"], 12);
    EXPECT_EQ(seen["sampler_name"], "Euler a");
    EXPECT_EQ(seen["override_settings"]["sd_model_checkpoint"], "m.safetensors");
    ASSERT_EQ(answer.images.size(), 2u);
    EXPECT_TRUE(ShowsPicture(*answer.images[0], *MakePicture(64, 48, 6)));
    EXPECT_EQ(answer.prompt, Kernel::String("a fox, expanded"));
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), 0.375f);
    EXPECT_EQ(reports.back(), 1.0f);
}

TEST(WebUIProtocol, SendsAGuidanceImageWithTheStrengthOfItsMode) {
    HttpServer host;
    Json seen;
    host.server.Post("/sdapi/v1/img2img", [&](httplib::Request const& request, httplib::Response& response) {
        seen = Json::parse(request.body);
        response.set_content(Json{{"images", {EncodeBase64(Encode(MakePicture(8, 8)))}}}.dump(), "application/json");
    });
    host.Start();
    auto request = Ask("fox");
    auto const guidance = MakePicture(40, 30);
    guidance->GetRow(3, 5)[7] = 0;
    request.guidanceImage = guidance;
    double strength = 2;
    for (Mode const mode : {Mode::Fill, Mode::Loose, Mode::Close}) {
        request.guidanceMode = mode;
        ASSERT_EQ(Generate(OptionsFor(host.GetUrl(), Protocol::WebUI), request).code, 0);
        EXPECT_LT(seen["denoising_strength"].get<double>(), strength);
        strength = seen["denoising_strength"];
        EXPECT_EQ(seen.contains("mask"), mode == Mode::Fill);
        if (mode != Mode::Fill)
            continue;
        auto const mask = Raster::DecodeImage(*DecodeBase64(seen["mask"].get<std::string>()));
        EXPECT_EQ(mask.info.colourModel, Raster::ColourModel::Grey);
        EXPECT_EQ(mask.samples[5 * 40 + 7], std::byte{255});
        EXPECT_EQ(mask.samples[5 * 40 + 8], std::byte{0});
    }
    ASSERT_EQ(seen["init_images"].size(), 1u);
}

RemoteInference::Result RemoveWith(ServiceOptions const& options, Kernel::Counted<Raster::DynamicBitmap> const& image,
                                   Kernel::Counted<Raster::DynamicBitmap>& answer) {
    return MakeServiceBackgroundRemover(options)->RemoveBackground(image, Raster::ICCProfileSet(), answer,
                                                                   InferenceCall(nullptr, nullptr));
}

TEST(RembgProtocol, TakesTheAlphaOfTheAnswer) {
    HttpServer host;
    int width = 300;
    bool withAlpha = true;
    host.server.Post("/api/remove", [&](httplib::Request const& request, httplib::Response& response) {
        auto const file = request.get_file_value("file").content;
        auto const sent = Raster::DecodeImage(std::as_bytes(std::span(file)));
        EXPECT_FALSE(sent.info.hasAlpha);
        auto const picture = MakePicture(width, 200);
        for (int y = 0; y != 200; ++y) {
            for (int x = 0; x != width; ++x)
                picture->GetRow(3, y)[x] = x < 100 ? 0 : 255;
        }
        response.set_content(Encode(picture, withAlpha), "image/png");
    });
    host.Start();
    auto const options = OptionsFor(host.GetUrl(), Protocol::Rembg);
    Kernel::Counted<Raster::DynamicBitmap> const image(new Raster::DynamicBitmap(300, 200, Raster::FormatCMYKA8));
    Raster::DynamicPixel pixel(Raster::FormatCMYKA8);
    for (int channel = 0; channel != 5; ++channel)
        pixel.SetSample(channel, 40 + channel * 20);
    image->Clear(pixel);
    Kernel::Counted<Raster::DynamicBitmap> answer;
    auto const result = RemoveWith(options, image, answer);
    ASSERT_EQ(result.code, 0) << result.detail.view();
    EXPECT_EQ(answer->GetFormat(), Raster::FormatCMYKA8);
    EXPECT_EQ(answer->GetBase()->GetPixel(200, 100), pixel);
    EXPECT_EQ(answer->GetBase()->GetPixel(99, 100).GetSample(4), 0);
    EXPECT_EQ(answer->GetBase()->GetPixel(99, 100).GetSample(0), 40);
    answer = {};
    withAlpha = false;
    EXPECT_EQ(RemoveWith(options, image, answer).code, RemoteInference::BadAnswer);
    withAlpha = true;
    width = 301;
    EXPECT_EQ(RemoveWith(options, image, answer).code, RemoteInference::BadAnswer);
    EXPECT_FALSE(answer);
}

TEST(Services, OptionsThatCannotBeAreRefusedAtOnce) {
    for (char const* const url :
         {"", "127.0.0.1:80", "ftp://example.org", "file:///etc/passwd", "http://", "http://a b/",
          "http://name:word@example.org", "http://example.org/?x=1", "http://exa\nmple.org"})
        EXPECT_THROW(MakeServiceGenerator(OptionsFor(url)), Kernel::Exception) << url;
    auto options = OptionsFor("http://127.0.0.1:1");
    options.token = "one\r\nX-Other: two";
    EXPECT_THROW(MakeServiceGenerator(options), Kernel::Exception);
    EXPECT_THROW(MakeServiceGenerator(OptionsFor("http://127.0.0.1:1", Protocol::Rembg)), Kernel::Exception);
    EXPECT_THROW(MakeServiceBackgroundRemover(OptionsFor("http://127.0.0.1:1", Protocol::OpenAI)), Kernel::Exception);
}

TEST(ServiceText, DecodesBase64Strictly) {
    auto const decode = [](std::string_view text) {
        auto const bytes = DecodeBase64(text);
        return bytes ? std::string(reinterpret_cast<char const*>(bytes->data()), bytes->size()) : std::string("none");
    };
    // RFC 4648, section 10.
    EXPECT_EQ(decode(""), "");
    EXPECT_EQ(decode("Zg=="), "f");
    EXPECT_EQ(decode("Zm8="), "fo");
    EXPECT_EQ(decode("Zm9vYmFy"), "foobar");
    for (char const* const bad :
         {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "====", "Zm9v\n", "Zm 9", "Zg==Zg==", "Zm-_", "\xFFm9v"})
        EXPECT_EQ(decode(bad), "none") << bad;
    std::string bytes;
    for (int i = 0; i != 259; ++i) {
        EXPECT_EQ(decode(EncodeBase64(bytes)), bytes);
        bytes.push_back(static_cast<char>(i * 37));
    }
}

TEST(ServiceText, CleansLines) {
    EXPECT_EQ(CleanLine("no\x1b[31m\r\nway key-1 \xC2\x85 \xFF.", "key-1"),
              Kernel::String("no [31m way *** \xEF\xBF\xBD"));
    auto const line = CleanLine(std::string(299, 'a') + "\xC3\xA4" + "b", {});
    EXPECT_EQ(line.size(), 299u);
}

} // namespace
} // namespace Learning

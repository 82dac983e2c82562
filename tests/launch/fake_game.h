#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace pellix::testing {

// A stand-in for the game: prints its JVM options, arguments, working folder and environment, then
// acts on its flags: --join <host> prints a connection and a chat line, --bytes <n> prints about n
// bytes of numbered lines, --crash writes a crash report and prints a mod-loading failure, --silent
// prints nothing at all, --wait waits to be stopped (--ignore-term survives SIGTERM), --exit <n>
// ends with code n at once, even when told to wait.
inline constexpr std::string_view kFakeGameSource = R"java(
import java.io.*;
import java.nio.file.*;
import java.util.*;

public class FakeGame {
    public static void main(String[] args) throws Exception {
        List<String> list = Arrays.asList(args);
        if (list.contains("--silent")) System.exit(0);
        PrintStream out = System.out;
        System.err.println("from stderr");
        for (String a : java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments())
            out.println("JVM " + a);
        for (String a : args) out.println("ARG " + a.replace("\n", "\\n"));
        out.println("CWD " + System.getProperty("user.dir"));
        for (Map.Entry<String, String> e : new TreeMap<>(System.getenv()).entrySet())
            out.println("ENV " + e.getKey() + "=" + e.getValue());
        int code = 0;
        for (int i = 0; i < args.length; ++i) {
            switch (args[i]) {
                case "--join":
                    out.println("[12:00:00] [Render thread/INFO]: Connecting to " + args[i + 1] + ", 25565");
                    out.println("[12:00:01] [Render thread/INFO]: [CHAT] Welcome");
                    break;
                case "--bytes": {
                    long target = Long.parseLong(args[i + 1]);
                    StringBuilder pad = new StringBuilder();
                    for (int k = 0; k < 90; ++k) pad.append('x');
                    long written = 0;
                    for (int n = 0; written < target; ++n) {
                        String line = String.format("line %08d %s", n, pad);
                        out.println(line);
                        written += line.length() + 1;
                    }
                    break;
                }
                case "--crash":
                    Files.createDirectories(Paths.get("crash-reports"));
                    Files.write(Paths.get("crash-reports", "crash-2024-05-01_10.00.00-client.txt"), "report".getBytes());
                    out.println("net.minecraftforge.fml.ModLoadingException: Mod broken needs other");
                    out.println("\tat net.minecraftforge.Loader.load(Loader.java:1)");
                    out.println("   at net.minecraftforge.Loader.run(Loader.java:2)");
                    out.println("Caused by: java.lang.IllegalStateException: missing");
                    break;
                case "--exit":
                    code = Integer.parseInt(args[i + 1]);
                    break;
                case "--ignore-term":
                    sun.misc.Signal.handle(new sun.misc.Signal("TERM"), s -> System.out.println("TERM ignored"));
                    break;
            }
        }
        out.println("READY");
        out.flush();
        if (list.contains("--wait") && !list.contains("--exit")) Thread.sleep(600_000);
        System.exit(code);
    }
}
)java";

// The first executable of this name on PATH, resolved through links.
inline std::optional<std::filesystem::path> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return std::filesystem::canonical(candidate);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// Compiles the fake game into `classes` (FakeGame.class); throws when javac is missing or fails.
inline void compile_fake_game(const std::filesystem::path& source_dir, const std::filesystem::path& classes) {
    const auto javac = find_on_path("javac");
    if (!javac) throw std::runtime_error("javac not found");
    std::filesystem::create_directories(source_dir);
    const std::filesystem::path source = source_dir / "FakeGame.java";
    {
        std::ofstream out(source, std::ios::binary);
        out << kFakeGameSource;
        if (!out) throw std::runtime_error("cannot write " + source.string());
    }
    platform::SpawnOptions options;
    options.program = *javac;
    options.arguments = {"-d", classes.string(), source.string()};
    options.environment = platform::current_environment();
    options.stdout_stream = platform::ChildStream::inherit;
    options.stderr_stream = platform::ChildStream::inherit;
    auto child = platform::ChildProcess::spawn(options);
    if (!child || !child->wait() || !child->exit_status()->success())
        throw std::runtime_error("javac failed");
}

// Compiles the fake game once per test program; the folder holding FakeGame.class.
inline const std::filesystem::path& fake_game_classes() {
    static TempDir dir;
    static const std::filesystem::path classes = [] {
        compile_fake_game(dir / "src", dir / "classes");
        return dir / "classes";
    }();
    return classes;
}

}  // namespace pellix::testing

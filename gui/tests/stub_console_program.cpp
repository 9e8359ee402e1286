// Stands in for a console program of a chain in the runner tests. Copied into
// a test "ModelExec" folder under the program's name, it appends to
// "journal.txt" in its working directory how it was started, then plays the
// script "<name>.script" from there (no script: it ends with 0). Commands,
// one a line:
//   out TEXT / err TEXT  writes TEXT to standard output / error; the escapes
//                        \n, \r, \xHH and a doubled backslash stand for
//                        those bytes; nothing is added
//   ask TEXT             writes TEXT to standard output, reads standard input
//                        to its end and journals what came
//   sleep MS
//   exit CODE
// Journal lines: "program NAME", "pid ID", "cwd PATH", one "arg VALUE" per argument,
// "answer BYTES" for an ask (escaped as in the script), "end" when the script
// is done.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string unescape(const std::string& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    const char code = text[++i];
    if (code == 'n') bytes += '\n';
    else if (code == 'r') bytes += '\r';
    else if (code == 'x' && i + 2 < text.size()) {
      bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else bytes += code;
  }
  return bytes;
}

std::string escape(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == '\n') text += "\\n";
    else if (c == '\r') text += "\\r";
    else if (c == '\\') text += "\\\\";
    else text += static_cast<char>(c);
  }
  return text;
}

void writeAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) std::exit(3);
    done += static_cast<size_t>(written);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = argv[0];
  name = name.substr(name.find_last_of('/') + 1);
  std::ofstream journal("journal.txt", std::ios::app);
  char cwd[4096];
  journal << "program " << name << "\npid " << getpid() << "\ncwd " << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
  for (int i = 1; i < argc; ++i) journal << "arg " << argv[i] << "\n";
  journal.flush();

  std::ifstream script(name + ".script");
  std::string line;
  while (std::getline(script, line)) {
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string text = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (command == "out") writeAll(1, unescape(text));
    else if (command == "err") writeAll(2, unescape(text));
    else if (command == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(text)));
    else if (command == "exit") return std::stoi(text);
    else if (command == "ask") {
      writeAll(1, unescape(text));
      std::string answer;
      char buffer[256];
      ssize_t got;
      while ((got = read(0, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(got));
      journal << "answer " << escape(answer) << "\n";
      journal.flush();
    }
  }
  journal << "end\n";
  return 0;
}

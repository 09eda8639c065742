#include "control_input.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

bool parse_amount(const std::string& text, ELogAmount* amount)
{
    for (ESL_INT32 value = LA_NONE; value <= LA_ALL; ++value) {
        if (text == NAME_ELogAmount(value)) {
            *amount = static_cast<ELogAmount>(value);
            return true;
        }
    }
    return false;
}

Control_Input::Outcome result_of(bool ok)
{
    return ok ? Control_Input::Outcome::done : Control_Input::Outcome::failed;
}

} // namespace

Control_Input::Outcome Control_Input::execute(const std::string& line)
{
    const std::vector<std::string> words = words_of(line);
    if (words.size() == 1 && words[0] == "quit")
        return Outcome::quit;
    if (words.size() == 2 && words[0] == "ini-update")
        return result_of(notifier_.ini_file_update(words[1]));
    if (words.size() == 2 && words[0] == "forced-logout")
        return result_of(notifier_.notify_type(words[1], UI_PMTM_FORCED_LOGOUT));
    if (words.size() == 2 && words[0] == "user-deleted")
        return result_of(notifier_.notify_type(words[1], UI_PMTM_SOURCE_DELETED));
    ELogAmount amount = LA_NONE;
    if (words.size() == 3 && words[0] == "upload-log" && parse_amount(words[2], &amount))
        return result_of(notifier_.upload_log_request(words[1], amount));
    std::fprintf(stderr, "pemtor-testpeer: unknown command: %s\n", line.c_str());
    return Outcome::failed;
}

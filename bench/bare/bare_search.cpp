// SPDX-License-Identifier: MIT
// The bare baseline of a search: a wx program linked with wx, libcurl and a JSON parser alone.
// A window with a search box and a data-view list on a virtual model; Return in the box hands
// the query to one kept worker thread, which makes the two requests a search needs (the search
// page, then the details of its videos) with one kept libcurl handle whose options are set
// once, parses both answers and hands the rows to the GUI thread, which shows them in the list.
// The requests carry what the program's carry (the access token, JSON wanted, compressed
// answers accepted); TLS is verified against the given CA file. The moments are timed from
// outside by the timing probe (bench/probe).
//
//   bench_bare_search <Data API base address> <CA file> <access token>
#include <curl/curl.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* TITLE = "Bare search";

struct Row {
  std::string title, channel, duration, views, published;
};

class RowsModel final : public wxDataViewVirtualListModel {
 public:
  RowsModel() : wxDataViewVirtualListModel(0) {}
  unsigned int GetColumnCount() const override { return 5; }
  wxString GetColumnType(unsigned int) const override { return "string"; }
  void GetValueByRow(wxVariant& value, unsigned int row, unsigned int column) const override {
    const Row& r = rows[row];
    const std::string* cells[] = {&r.title, &r.channel, &r.duration, &r.views, &r.published};
    value = wxString::FromUTF8(*cells[column]);
  }
  bool SetValueByRow(const wxVariant&, unsigned int, unsigned int) override { return false; }
  std::vector<Row> rows;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

/// One kept handle: its options are set once, each request changes only the address.
class Requests {
 public:
  Requests(const std::string& ca_file, const std::string& token) {
    curl_ = curl_easy_init();
    headers_ = curl_slist_append(headers_, "Accept: application/json");
    headers_ = curl_slist_append(headers_, ("Authorization: Bearer " + token).c_str());
    curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
  }
  ~Requests() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(curl_);
  }
  nlohmann::json get(const std::string& url) {
    body_.clear();
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    if (curl_easy_perform(curl_) != CURLE_OK) return nlohmann::json::object();
    return nlohmann::json::parse(body_, nullptr, false);
  }
  std::string escaped(const std::string& text) {
    char* out = curl_easy_escape(curl_, text.c_str(), static_cast<int>(text.size()));
    std::string result(out);
    curl_free(out);
    return result;
  }

 private:
  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string body_;
};

std::string text(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

class BareSearchApp final : public wxApp {
 public:
  BareSearchApp(std::string base, std::string ca_file, std::string token)
      : base_(std::move(base)), requests_(ca_file, token) {}

  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, TITLE, wxDefaultPosition, wxSize(950, 750));
    auto* panel = new wxPanel(frame);
    box_ = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    auto* list = new wxDataViewCtrl(panel, wxID_ANY);
    model_ = new RowsModel();
    list->AssociateModel(model_);
    model_->DecRef();
    for (unsigned i = 0; i < 5; ++i) list->AppendTextColumn("Column", i, wxDATAVIEW_CELL_INERT, 150);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box_, 0, wxEXPAND);
    sizer->Add(list, 1, wxEXPAND);
    panel->SetSizer(sizer);
    box_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ask(box_->GetValue().utf8_string()); });
    frame->Show();
    box_->SetFocus();
    worker_ = std::thread([this] { work(); });
    return true;
  }

  int OnExit() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    worker_.join();
    return wxApp::OnExit();
  }

 private:
  void ask(std::string query) {
    {
      std::lock_guard lock(mutex_);
      queries_.push_back(std::move(query));
    }
    wake_.notify_one();
  }

  void work() {
    for (;;) {
      std::string query;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !queries_.empty(); });
        if (stop_) return;
        query = std::move(queries_.front());
        queries_.pop_front();
      }
      const nlohmann::json page = requests_.get(base_ + "/search?part=snippet&q=" + requests_.escaped(query) +
                                                "&type=video&maxResults=50");
      std::string ids;
      std::vector<Row> rows;
      for (const auto& item : page.value("items", nlohmann::json::array())) {
        const std::string id = text(item.value("id", nlohmann::json::object()), "videoId");
        if (id.empty()) continue;
        ids += (ids.empty() ? "" : ",") + id;
      }
      const nlohmann::json details = requests_.get(
          base_ + "/videos?part=snippet,contentDetails,statistics&id=" + requests_.escaped(ids));
      for (const auto& item : details.value("items", nlohmann::json::array())) {
        const auto snippet = item.value("snippet", nlohmann::json::object());
        rows.push_back({text(snippet, "title"), text(snippet, "channelTitle"),
                        text(item.value("contentDetails", nlohmann::json::object()), "duration"),
                        text(item.value("statistics", nlohmann::json::object()), "viewCount"),
                        text(snippet, "publishedAt")});
      }
      CallAfter([this, rows = std::move(rows)]() mutable {
        model_->rows = std::move(rows);
        model_->Reset(static_cast<unsigned>(model_->rows.size()));
      });
    }
  }

  std::string base_;
  Requests requests_;
  wxTextCtrl* box_ = nullptr;
  RowsModel* model_ = nullptr;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queries_;
  bool stop_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  wxApp::SetInstance(new BareSearchApp(argv[1], argv[2], argv[3]));
  int toolkit_argc = 1;
  return wxEntry(toolkit_argc, argv);
}

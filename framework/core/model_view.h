// A view that observes one model: attaching a model detaches the view from the one before, and
// hooks around the change let the view refresh itself.
#pragma once

#include "core/exception.h"
#include "core/observer.h"
#include "core/refcount.h"
#include "core/subject.h"
#include "text/message_catalogue.h"

// The view is an uncounted observer: its owner decides its life, and it leaves its model when
// it goes.
template <class TModel>
class CZRSmartModelView : public CNoRefCountImpl<CZRObserverDispatcher> {
 public:
  CZRSmartModelView() = default;
  CZRSmartModelView(const CZRSmartModelView&) = delete;
  CZRSmartModelView& operator=(const CZRSmartModelView&) = delete;
  ~CZRSmartModelView() override {
    if (!m_model.IsNull()) m_model->Detach(this);
  }

  void SetModel(SmartPtr<TModel> model) {
    OnBeforeModelChange();
    if (!m_model.IsNull()) m_model->Detach(this);
    m_model = model;
    if (!m_model.IsNull()) m_model->Attach(this);
    OnModelAttached();
  }
  // CZRException "Internal Error (model not available)" without a model.
  SmartPtr<TModel> GetModel() const {
    if (m_model.IsNull()) throw CZRException(GetMessageText(125));
    return m_model;
  }
  BOOL HasModel() const { return !m_model.IsNull(); }

 protected:
  virtual void OnBeforeModelChange() {}
  virtual void OnModelAttached() {}

  SmartPtr<TModel> m_model;
};

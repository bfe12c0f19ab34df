#!/usr/bin/env python3
"""Writes maingui/main_interface.ui, the Designer form of the main window.

The form is large and regular (fixed positions, repeated looks), so it is kept
as this script; the build compiles the .ui it writes. Run it from anywhere:
    python3 maingui/tools/make_form.py
"""
import os
import xml.etree.ElementTree as ET
from html import escape

DEFAULT_BASE_URL = "https://127.0.0.1:8443"
names = set()


# ---------------------------------------------------------------- primitives

def prop(el, name, value, stdset=True):
    p = ET.SubElement(el, "property", name=name)
    if not stdset:
        p.set("stdset", "0")
    if isinstance(value, bool):
        ET.SubElement(p, "bool").text = "true" if value else "false"
    elif isinstance(value, int):
        ET.SubElement(p, "number").text = str(value)
    elif isinstance(value, tuple) and len(value) == 4:
        r = ET.SubElement(p, "rect")
        for k, v in zip(("x", "y", "width", "height"), value):
            ET.SubElement(r, k).text = str(v)
    elif isinstance(value, tuple) and len(value) == 2:
        s = ET.SubElement(p, "size")
        for k, v in zip(("width", "height"), value):
            ET.SubElement(s, k).text = str(v)
    elif isinstance(value, Font):
        f = ET.SubElement(p, "font")
        for k, v in value.items:
            ET.SubElement(f, k).text = v
    elif value.startswith("enum:"):
        ET.SubElement(p, "enum").text = value[5:]
    elif value.startswith("set:"):
        ET.SubElement(p, "set").text = value[4:]
    elif value.startswith("cursor:"):
        ET.SubElement(p, "cursorShape").text = value[7:]
    else:
        ET.SubElement(p, "string").text = value
    return p


class Font:
    def __init__(self, **kw):
        self.items = []
        if "family" in kw:
            self.items.append(("family", kw["family"]))
        if "size" in kw:
            self.items.append(("pointsize", str(kw["size"])))
        if kw.get("bold"):
            self.items += [("weight", "75"), ("bold", "true")]


ALIASES = {"geo": "geometry", "tip": "toolTip", "style": "styleSheet", "ph": "placeholderText",
           "minsize": "minimumSize", "maxsize": "maximumSize"}


def W(cls, name, geo=None, children=(), **props):
    assert name not in names, name
    names.add(name)
    el = ET.Element("widget", {"class": cls, "name": name})
    if geo is not None:
        prop(el, "geometry", geo)
    for k, v in props.items():
        prop(el, ALIASES.get(k, k), v)
    for c in children:
        el.append(c)
    return el


def L(cls, name, items, margins=None, spacing=None, stretch=None):
    assert name not in names, name
    names.add(name)
    el = ET.Element("layout", {"class": cls, "name": name})
    if stretch:
        el.set("stretch", stretch)
    if spacing is not None:
        prop(el, "spacing", spacing)
    if margins is not None:
        for side in ("leftMargin", "topMargin", "rightMargin", "bottomMargin"):
            prop(el, side, margins)
    for it in items:
        if isinstance(it, tuple):
            child, pos = it
            item = ET.SubElement(el, "item", {k: str(v) for k, v in pos.items()})
        else:
            child = it
            item = ET.SubElement(el, "item")
        item.append(child)
    return el


def spacer(name, horizontal=True, w=40, h=20):
    names.add(name)
    s = ET.Element("spacer", name=name)
    prop(s, "orientation", "enum:Qt::Horizontal" if horizontal else "enum:Qt::Vertical")
    prop(s, "sizeHint", (w, h), stdset=False)
    return s


def holder(name, geo, layout):
    el = W("QWidget", name, geo)
    el.append(layout)
    return el


def rich(body_html):
    return "<html><head/><body>" + body_html + "</body></html>"


def span(text, style):
    return '<span style=" %s">%s</span>' % (style, text)


POINTER = "cursor:PointingHandCursor"
RIGHT = "set:Qt::AlignRight|Qt::AlignTrailing|Qt::AlignVCenter"
CENTER = "set:Qt::AlignCenter"
PANEL = dict(frameShape="enum:QFrame::StyledPanel", frameShadow="enum:QFrame::Raised")
TRANSPARENT_WHITE = "background-color: rgba(0, 0, 0, 0);\ncolor: rgb(255, 255, 255);"


def boxed(name, colour="rgb(249, 245, 245)", border="1px solid rgb(165, 165, 165)"):
    """A bordered panel whose plain children (labels, layout holders, inner pages) share its background;
    fields, views and buttons bring their own looks. Scroll-area viewports stay with their view."""
    return ("#%s{border:%s;}\nQWidget{background-color: %s;}\n"
            "QAbstractScrollArea > QWidget{background-color: rgb(255, 255, 255);}" % (name, border, colour))


# ---------------------------------------------------------------- shared looks

# The two account-button rules, the tab styles and the title bar colour are the system's own texts,
# kept as they stand (Qt reads the four-part rgb() with a warning). The navigation rules carry
# "border:none" besides, as main_gui.cpp's copies do: without a border rule Fusion paints its own
# bevel from the colour, alpha dropped.
SIDEBAR_RESET = ("QPushButton{font: 13pt 微软雅黑;font-weight:bold;background-color: rgba(0, 0, 0, 0);"
                 "color:rgb(160,160,160);border:none}\nQPushButton:hover{background-color: rgb(76,76,76);color:rgb(255,255,255);}")
ACCOUNT_RESET = SIDEBAR_RESET.replace("rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 217)")

LOGIN_FIELD = ("QLineEdit{background-color: rgb(255, 255, 255);border-width:1px;border-radius:4px;font-size:12px;"
               "border:1px solid rgb(0,0,0);}\nQLineEdit:hover{border-width:1px;border-radius:4px;font-size:12px;"
               "color:black;border:2px solid #293047;}")
ACCOUNT_BUTTON = ("QPushButton{background-color: rgb(80, 77, 98);color: rgb(255, 255, 255);border-radius:4px;}\n"
                  "QPushButton:hover{background-color: #293047;}")
# The border rule keeps Fusion from drawing its own opaque bevel (see main_gui.cpp).
TAB_ACTIVE = ("QPushButton{background-color:  rgba(101, 97, 94, 167);color:rgb(255,255,255);border:none}\n"
              "QPushButton:hover{background-color: rgb(152, 149, 147);color:rgb(255, 255, 255);}")
TAB_INACTIVE = ("QPushButton{background-color:  rgba(204, 196, 192, 167);color:#293047;border:none}"
                "QPushButton:hover{background-color: rgb(152, 149, 147);color:rgb(255, 255, 255);}")

TEXT_BOX = ("QTextEdit{background-color: rgb(255, 255, 255);border:1px solid rgb(37, 37, 37);"
            "border-radius:5px;font-size:14px;}")
# The large inputs' base mode: lines break between words, a word longer than a line
# anywhere. It is Qt's own default, written out because long_runs.cpp turns an input
# to breaking anywhere while it holds a run too long for it, and back.
ANY_WRAP = dict(wordWrapMode="enum:QTextOption::WrapAtWordBoundaryOrAnywhere")
DARK_BUTTON = ("QPushButton{background-color: rgba(0, 0, 0, 85%);color: rgb(255, 255, 255);"
               "border:2px solid rgba(0, 0, 0, 85%);border-radius:5px;min-height:30px;}\n"
               "QPushButton:hover{font-weight:bold;color: rgb(255, 255, 255);}\n"
               "QPushButton:pressed{background-color: rgb(200, 200, 200);font-weight:bold;font-size:14px;}")
DETECT_DARK_BUTTON = ("QPushButton{background-color: rgba(0, 0, 0, 85%);color: rgb(255, 255, 255);"
                      "border:2px solid rgba(0, 0, 0, 85%);border-radius:5px;}\n"
                      "QPushButton:hover{font-weight:bold;color: rgb(255, 255, 255);}\n"
                      "QPushButton:pressed{border:1px outset rgb(128, 128, 128);border-radius:10px;font-size:14px;}")
OUTLINE_BUTTON = ("QPushButton{background-color: rgba(0, 0, 0, 0);border:1px outset rgb(128, 128, 128);"
                  "border-radius:%dpx;font-size:12px;font-weight:bold;%s}\n"
                  "QPushButton:hover{background-color: rgba(0, 0, 0, 85%%);color: rgb(255, 255, 255);font-weight:bold;}")
BATCH_FIELD = ("QLineEdit{background-color: rgb(255, 255, 255);border:1px solid rgb(0, 0, 0);border-radius:4px;"
               "font-size:12px;color: rgb(0, 0, 0);}\nQLineEdit:hover{border:1px solid rgb(5, 184, 204);}")
BROWSE_BUTTON = ("QPushButton{background-color: rgba(0, 0, 0, 85%);color: rgb(255, 255, 255);font-size:12px;"
                 "font-weight:bold;border:1px outset rgb(128, 128, 128);border-radius:10px;}")
RUN_BUTTON = ("QPushButton{background-color: rgba(0, 0, 0, 0);border:1px solid rgb(0, 0, 0);border-radius:8px;"
              "min-height:30px;}\nQPushButton:hover{background-color: %s;color: rgb(255, 255, 255);font-weight:bold;}")
TABLE_LOOK = ("QTableWidget{background-color: rgb(255, 255, 255);border:0.5px solid rgb(200,200,200);"
              "border-radius:2px;}")


def channel_row(name, geo, radios):
    texts = ["Ai1(仿写)", "Ai2(润色)", "ai3(原创)", "ai4(通顺)", "ai5(综合)"]
    items = [W("QRadioButton", r, text=t, cursor=POINTER, checked=(i == 0)) for i, (r, t) in
             enumerate(zip(radios, texts))]
    return holder(name, geo, L("QHBoxLayout", name.replace("Widget", ""), items, margins=0))


def option_row(name, geo, boxes):
    box_texts = [("文字排版", "勾选此项将默认排版"), ("保留图片", "勾选此项将保留html标签图片"),
            ("去除标签", "勾选此项将保留html标签")]
    items = [W("QCheckBox", b, text=t, tip=tip) for b, (t, tip) in zip(boxes, box_texts)]
    return holder(name, geo, L("QHBoxLayout", name.replace("Widget", ""), items, margins=0))


# ---------------------------------------------------------------- frame

def title_bar():
    dot = ("QPushButton{background-color: %s;border-radius:6px;border-style:outset;}\n"
           "QPushButton:hover{background-color: rgb(76,76,76);font-weight:bold;color: rgb(255, 255, 255);}")
    return W("QFrame", "frame_head", (0, 0, 1211, 21), style="background-color: rgba(0, 0, 0, 204);", **PANEL,
             children=[
                 W("QLabel", "label", (11, 2, 16, 16), style="background-color: rgba(0, 0, 0, 0);", tip="剩余次数",
                   text="", scaledContents=True),
                 W("QLabel", "label_sycs_2", (37, 4, 131, 15), style=TRANSPARENT_WHITE, tip="剩余次数",
                   text=rich("<p>" + span("墨序AI伪原创v4.02", "font-size:10pt;") + "</p>")),
                 W("QLabel", "label_biaoti", (650, 4, 111, 16), style=TRANSPARENT_WHITE,
                   text=rich('<p align="center">个人中心</p>')),
                 W("QPushButton", "pushButton_3", (1164, 4, 12, 12), style=dot % "rgb(0, 255, 0)", tip="最小化",
                   text=""),
                 W("QPushButton", "pushButton_2", (1184, 4, 12, 12), style=dot % "rgb(255, 0, 0)", tip="关闭",
                   text=""),
             ])


def notice_bar():
    return W("QFrame", "frame_head_3", (200, 20, 1011, 41), tip="公告内容", **PANEL,
             style='#frame_head_3{border:1px solid rgb(165, 165, 165);font: 9pt "楷体";'
                   'background-color: rgb(255, 255, 255);}',
             children=[
                 W("QLabel", "label_3", (10, 10, 16, 16), text=""),
                 W("QLabel", "label_4", (50, 4, 931, 31), style="background-color: rgb(255, 255, 255);",
                   text=rich("<p>" + span("欢迎使用墨序AI伪原创工具", "font-size:12pt; color:#cd4543;") + "</p>")),
             ])


def sidebar():
    buttons = [("pushButton_4", "单篇模式"), ("pushButton_5", "批量模式"), ("pushButton_11", "原创检测"),
               ("pushButton_8", "墨序AI官网"), ("pushButton_9", "联系我们"), ("pushButton_10", "关于软件")]
    items = [W("QPushButton", n, text=t, cursor=POINTER, minsize=(0, 70), style=SIDEBAR_RESET) for n, t in buttons]
    column = holder("verticalLayoutWidget_2", (0, 40, 201, 611), L("QVBoxLayout", "verticalLayout_2", items, margins=0))
    return W("QFrame", "frame", (0, 60, 200, 780), style="background-color: rgb(37,37,37);\ncolor: rgb(221, 221, 221);",
             **PANEL, children=[column])


# ---------------------------------------------------------------- page 0: user centre

def account_header():
    kids = [holder("horizontalLayoutWidget", (10, 20, 991, 91),
                   L("QHBoxLayout", "horizontalLayout", [spacer("horizontalSpacer"), W("QLabel", "label_5", text=""),
                                                          spacer("horizontalSpacer_2")], margins=0))]
    fields = [("label_17", (70, 129), "label_7", "会员名称：", (90, 130), "label_user", (160, 130, 161), "游客", {}),
              ("label_18", (420, 130), "label_9", "会员等级：", (440, 130), "label_yhdj", (510, 130, 111), "测试用户",
               dict(style="color: rgb(0, 170, 0);", tip="用户等级")),
              ("label_33", (720, 129), "label_11", "用户状态：", (740, 130), "label_sycs", (810, 130, 121), "无", {}),
              ("label_19", (70, 169), "label_20", "会员时间：", (90, 170), "label_yqm", (160, 170, 221), "无", {}),
              ("label_36", (720, 169), "label_21", "可用积分：", (740, 170), "label_jqm_2", (810, 170, 141), "0", {})]
    for icon, ipos, cap, ctext, cpos, val, vgeo, vtext, extra in fields:
        kids.append(W("QLabel", icon, ipos + (16, 16), text=""))
        kids.append(W("QLabel", cap, cpos + (61, 16), text=ctext))
        kids.append(W("QLabel", val, vgeo + (16,), text=vtext, **extra))
    return kids


def login_form():
    grid = L("QGridLayout", "gridLayout", [
        (W("QLabel", "label_8", text="用户名/手机号：", alignment=RIGHT, minsize=(100, 0)), dict(row=0, column=0)),
        (W("QLineEdit", "lineEdit_14", ph="请输入用户名或手机号", maxLength=20, minsize=(0, 25), style=LOGIN_FIELD),
         dict(row=0, column=1)),
        (W("QLabel", "label_12", text="用户密码：", alignment=RIGHT, minsize=(100, 0)), dict(row=1, column=0)),
        (W("QLineEdit", "lineEdit_15", ph="请输入密码", maxLength=20, minsize=(0, 25), style=LOGIN_FIELD,
           echoMode="enum:QLineEdit::Password"), dict(row=1, column=1)),
    ], margins=0)
    link = rich('<p><a href="%s/forgetpwd"><span style=" text-decoration: underline; color:#0000ff;">忘记密码？</span>'
                '</a></p>' % escape(DEFAULT_BASE_URL))
    remember = L("QHBoxLayout", "horizontalLayout_3", [
        W("QLabel", "label_53", text="记住密码："),
        W("QCheckBox", "checkBox", text="", checked=True),
        W("QLabel", "label_62", text=link, openExternalLinks=True, cursor="cursor:OpenHandCursor",
          style="QLabel:hover{color: rgb(15, 2, 255);}"),
    ], margins=0)
    return W("QWidget", "page_10", children=[
        holder("gridLayoutWidget", (70, 29, 321, 91), grid),
        holder("horizontalLayoutWidget_3", (104, 122, 262, 23), remember),
        W("QPushButton", "pushButton_13", (420, 49, 91, 41), text="登   录", cursor=POINTER, style=ACCOUNT_BUTTON),
    ])


def registration_form():
    def caption(name, text):
        return W("QLabel", name, text=text, alignment=RIGHT, minsize=(100, 0))

    def field(name, ph, length, **kw):
        return W("QLineEdit", name, ph=ph, maxLength=length, minsize=(0, 25), style=LOGIN_FIELD, **kw)

    code_button = W("QPushButton", "pushButton_33", text="获取验证码", minsize=(85, 25), cursor=POINTER,
                    style="QPushButton{background-color: rgb(255, 255, 255);border-radius:4px;}\n"
                          "QPushButton:hover{background-color: rgb(80, 77, 98);color: rgb(255, 255, 255);}")
    grid = L("QGridLayout", "gridLayout_2", [
        (caption("label_10", "用户名："), dict(row=0, column=0)),
        (field("lineEdit_16", "请设置用户名", 20), dict(row=0, column=1, colspan=2)),
        (caption("label_13", "用户密码："), dict(row=1, column=0)),
        (field("lineEdit_17", "请设置密码", 20), dict(row=1, column=1, colspan=2)),
        (caption("label_14", "手机号："), dict(row=2, column=0)),
        (field("lineEdit_18", "请输入手机号", 11), dict(row=2, column=1)),
        (code_button, dict(row=2, column=2)),
        (caption("label_15", "手机验证码："), dict(row=3, column=0)),
        (field("lineEdit_19", "请输入手机验证码", 4), dict(row=3, column=1, colspan=2)),
    ], margins=0)
    return W("QWidget", "page_11", children=[
        holder("gridLayoutWidget_2", (70, 10, 321, 166), grid),
        W("QPushButton", "pushButton_24", (420, 70, 91, 41), text="注   册", cursor=POINTER, style=ACCOUNT_BUTTON),
    ])


def user_centre_page():
    tabs = holder("horizontalLayoutWidget_2", (0, 11, 561, 71), L("QHBoxLayout", "horizontalLayout_2", [
        W("QPushButton", "pushButton_6", text="登  录", minsize=(0, 48), cursor=POINTER, style=TAB_ACTIVE),
        W("QPushButton", "pushButton_7", text="注  册", minsize=(0, 48), cursor=POINTER, style=TAB_INACTIVE),
    ], margins=0, spacing=0))
    account_bg = "rgba(245, 239, 239, 165)"
    lower = W("QFrame", "frame_3", (0, 210, 1011, 600), style=boxed("frame_3"), **PANEL, children=[
        W("QFrame", "frame_14", (190, 80, 561, 71), style="#frame_14{background-color: rgb(249, 245, 245);}",
          children=[tabs]),
        W("QFrame", "frame_2", (190, 150, 561, 211), **PANEL,
          style="#frame_2{border:1px solid rgb(165, 165, 165);background-color: %s;}\n"
                "#page_10, #page_11{background-color: rgba(0, 0, 0, 0);}" % account_bg,
          # The stack lets the frame's tint through, so both show the same background.
          children=[W("QStackedWidget", "stackedWidget_2", (10, 20, 535, 181), currentIndex=0,
                      children=[login_form(), registration_form()])]),
        W("QLabel", "label_6", (190, 452, 121, 16), text="期望功能与使用反馈：",
          style="background-color: rgb(249, 245, 245);"),
        W("QLineEdit", "lineEdit", (312, 450, 350, 20),
          style="QLineEdit{border:1px solid rgb(0, 0, 0);background-color: rgb(255, 255, 255);border-radius:10px;}"),
        W("QPushButton", "pushButton_12", (689, 450, 61, 21), text="发 送", cursor=POINTER,
          style="QPushButton{background-color: rgb(255, 255, 255);border:1px solid rgb(0, 0, 0);border-radius:10px;}\n"
                "QPushButton:hover{background-color: rgba(0, 0, 0, 85%);color: rgb(255, 255, 255);font-weight:bold;}\n"
                "QPushButton:pressed{font-size:14px;border:1px solid rgb(128, 128, 128);}"),
    ])
    rule = W("QFrame", "line", (0, 210, 1000, 1), style="background-color: rgb(0, 0, 0);",
             frameShape="enum:QFrame::NoFrame")
    return W("QWidget", "page", children=account_header() + [lower, rule])


# ---------------------------------------------------------------- page 1: batch

def batch_page():
    grid = L("QGridLayout", "gridLayout_3", [
        (W("QLabel", "label_34", text="选择原文章", alignment=RIGHT, minsize=(100, 0)), dict(row=0, column=0)),
        (W("QLineEdit", "lineEdit_5", minsize=(0, 25), style=BATCH_FIELD), dict(row=0, column=1)),
        (W("QPushButton", "pushButton_16", text="浏 览", tip="选择需要转换的多个文件", minsize=(80, 30),
           cursor=POINTER, style=BROWSE_BUTTON), dict(row=0, column=2)),
        (W("QLabel", "label_35", text="输出目录", alignment=RIGHT, minsize=(100, 0)), dict(row=1, column=0)),
        (W("QLineEdit", "lineEdit_6", minsize=(0, 25), style=BATCH_FIELD), dict(row=1, column=1)),
        (W("QPushButton", "pushButton_17", text="浏 览", tip="选择输出文章的文件夹", minsize=(80, 30),
           cursor=POINTER, style=BROWSE_BUTTON), dict(row=1, column=2)),
    ], margins=0)
    start = holder("horizontalLayoutWidget_6", (364, 250, 271, 42), L("QHBoxLayout", "horizontalLayout_6", [
        W("QPushButton", "pushButton_14", text="批量转换", tip="每转换一篇消耗1积分", cursor=POINTER,
          style=RUN_BUTTON % "rgb(80, 77, 98)"),
        W("QPushButton", "pushButton_26", text="停止转换", cursor=POINTER, style=RUN_BUTTON % "rgba(0, 0, 0, 85%)"),
    ], margins=0))
    top = W("QFrame", "frame_4", (0, 0, 1011, 321), frameShape="enum:QFrame::NoFrame", children=[
        channel_row("horizontalLayoutWidget_4", (170, 30, 741, 20),
                    ["radioButton_18", "radioButton_19", "radioButton_20", "radioButton_21", "radioButton_22"]),
        option_row("horizontalLayoutWidget_16", (290, 90, 491, 20), ["checkBox_5", "checkBox_11", "checkBox_12"]),
        holder("gridLayoutWidget_3", (230, 130, 521, 108), grid),
        start,
    ])
    counts = holder("horizontalLayoutWidget_7", (370, 280, 321, 31), L("QHBoxLayout", "horizontalLayout_7", [
        W("QLabel", "label_42", text="文件总数：", alignment=RIGHT), W("QLabel", "label_43", text="0"),
    ], margins=0))
    progress = L("QHBoxLayout", "horizontalLayout_8", [
        W("QLabel", "label_22", text="转换进度"),
        W("QProgressBar", "progressBar", value=0, minimum=0, maximum=100, alignment=CENTER,
          style="QProgressBar{border:2px solid rgb(200, 200, 200);border-radius:5px;background-color: rgb(255, 255, "
                "255);color: rgb(0, 0, 0);text-align:center;}\nQProgressBar::chunk{background-color: #05b8cc;"
                "width:20px;}"),
        W("QLabel", "label_24", text="已处理：", alignment=RIGHT),
        W("QLabel", "label_25", text="0"),
        W("QLabel", "label_26", text="篇文章"),
    ], margins=0)
    lower = W("QFrame", "frame_5", (0, 319, 1011, 600), style=boxed("frame_5"), **PANEL, children=[
        W("QTextBrowser", "textBrowser", (130, 30, 751, 231), ph="转换日志",
          style="QTextBrowser{background-color: rgb(255, 255, 255);border:1px solid rgb(37, 37, 37);"
                "border-radius:5px;}"),
        counts,
        W("QPushButton", "pushButton_27", (780, 281, 99, 25), text="清 空 日 志", cursor=POINTER,
          style=OUTLINE_BUTTON % (10, "")),
        W("QWidget", "progressRow", (130, 330, 761, 41),
          children=[holder("horizontalLayoutWidget_8", (0, 10, 751, 26), progress)]),
    ])
    return W("QWidget", "page_2", children=[top, lower])


# ---------------------------------------------------------------- page 2: single article

def single_page():
    top = W("QFrame", "frame_6", (0, 0, 1011, 141), frameShape="enum:QFrame::NoFrame", children=[
        channel_row("horizontalLayoutWidget_9", (170, 30, 741, 20),
                    ["radioButton_6", "radioButton_7", "radioButton_8", "radioButton_9", "radioButton_12"]),
        option_row("horizontalLayoutWidget_10", (290, 90, 491, 20), ["checkBox_4", "checkBox_9", "checkBox_10"]),
    ])
    counter = holder("horizontalLayoutWidget_11", (730, 20, 151, 20), L("QHBoxLayout", "horizontalLayout_11", [
        W("QLabel", "label_52", text="字数：", alignment=RIGHT),
        W("QLabel", "label_39", text="0", alignment=RIGHT),
        W("QLabel", "label_30", text="/5000"),
    ], margins=0, spacing=0, stretch="1,0,0"))  # the count stays beside its limit
    input_page = W("QWidget", "page_4", children=[
        W("TextInput", "textEdit", (120, 40, 761, 411), ph="请输入内容", style=TEXT_BOX, **ANY_WRAP),
        counter,
        W("QPushButton", "pushButton_15", (380, 490, 117, 30), text="一键转换", tip="消耗1积分", cursor=POINTER,
          style=DARK_BUTTON),
        W("QPushButton", "pushButton_32", (510, 490, 145, 30), text="清空内容", cursor=POINTER,
          style=OUTLINE_BUTTON % (10, "min-height:30px;")),
    ])
    actions = [("pushButton_63", "相似度检测"), ("pushButton_65", "原创检测"), ("pushButton_62", "复制结果"),
               ("pushButton_66", "导出结果"), ("pushButton_64", "返回转换")]
    grey = "color:#808080;"
    result_page = W("QWidget", "page_5", children=[
        W("QLabel", "label_106", (227, 10, 59, 16), text="原文", alignment=CENTER),
        W("QLabel", "label_107", (726, 10, 59, 16), text="结果", alignment=CENTER),
        W("TextInput", "textEdit_9", (80, 40, 350, 420), style=TEXT_BOX, **ANY_WRAP),
        W("TextInput", "textEdit_10", (580, 40, 350, 420), style=TEXT_BOX, **ANY_WRAP),
        holder("horizontalLayoutWidget_12", (200, 500, 611, 42), L("QHBoxLayout", "horizontalLayout_12", [
            W("QPushButton", n, text=t, cursor=POINTER, style=DARK_BUTTON) for n, t in actions], margins=0)),
        holder("horizontalLayoutWidget_13", (460, 240, 91, 221), L("QHBoxLayout", "horizontalLayout_5", [], margins=0)),
        W("QLabel", "label_16", (460, 140, 91, 81),
          text=rich('<p align="center">' + span("数值越低", grey) + '</p><p align="center">' + span("改动越大", grey)
                    + "</p>")),
    ])
    lower = W("QFrame", "frame_7", (0, 140, 1011, 631), style=boxed("frame_7"), **PANEL, children=[
        W("QStackedWidget", "stackedWidget_3", (0, 10, 1011, 541), currentIndex=0,
          children=[input_page, result_page]),
    ])
    return W("QWidget", "page_3", children=[top, lower])


# ---------------------------------------------------------------- page 3: detection

def detection_page():
    grid = L("QGridLayout", "gridLayout_4", [
        (W("QRadioButton", "radioButton_10", text="按符号拆分检测", checked=False), dict(row=0, column=0)),
        (W("QRadioButton", "radioButton_11", text="按字符拆分检测", checked=True), dict(row=0, column=1, alignment=
                                                                                      "Qt::AlignRight")),
        (W("QSpinBox", "spinBox", minsize=(30, 0), minimum=0, maximum=99, value=22,
           style="QSpinBox{background-color: rgb(255, 255, 255);}"), dict(row=0, column=2)),
    ], margins=0)
    explanation = ("本数据是从百度全网索引库查询而来，当发现该句在百度索引中重复严重，将会以严重重复、中等重复、少量重复来标记，"
                   "重复度越低的文章越容易被搜索引擎收录，所以请尽快利用智能原创进行调整，增加收录概率！")
    fonts = ("'Lantinghei SC','Open Sans','Arial','Hiragino Sans GB','Microsoft YaHei','STHeiti',"
             "'WenQuanYi Micro Hei','SimSun','sans-serif'")
    lower = W("QFrame", "frame_8", (0, 300, 1011, 491), style=boxed("frame_8"), **PANEL, children=[
        W("QFrame", "frame_15", (340, 10, 331, 61), **PANEL, style="#frame_15{background-color: rgb(249, 245, 245);}",
          children=[holder("gridLayoutWidget_4", (0, 6, 331, 51), grid)]),
        W("QLabel", "label_23", (730, 50, 111, 20), text=""),
        W("QLabel", "label_27", (850, 30, 91, 61), font=Font(bold=True), text=rich("<p><br/></p>")),
        W("QPushButton", "pushButton_21", (386, 80, 120, 30), text="停止检测", minsize=(120, 30), cursor=POINTER,
          style=DETECT_DARK_BUTTON),
        W("QPushButton", "pushButton_19", (520, 80, 120, 30), text="原创度检测", tip="消耗1积分", minsize=(120, 30),
          cursor=POINTER, style=DETECT_DARK_BUTTON),
        # Beside the start button, in its look; usable once a run has rated a piece.
        W("QPushButton", "pushButton_report", (654, 80, 120, 30), text="导出报告", minsize=(120, 30), cursor=POINTER,
          style=DETECT_DARK_BUTTON, enabled=False),
        W("QTableWidget", "tableWidget_2", (70, 140, 871, 211), style=TABLE_LOOK),
        W("QLabel", "label_2", (70, 360, 871, 51), wordWrap=True, alignment=CENTER,
          style="QLabel{color:#feb25c;background-color:#fffaf4;}",
          text=rich('<p align="center">' + span(explanation, "font-family:%s; font-size:10pt; color:#feb25c;" % fonts)
                    + "</p>")),
    ])
    start_html = ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0//EN" "http://www.w3.org/TR/REC-html40/strict.dtd">\n'
                  '<html><head><meta name="qrichtext" content="1" /><style type="text/css">\n'
                  'p, li { white-space: pre-wrap; }\n</style></head><body style=" font-family:\'SimSun\';">\n'
                  '<p style="-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; '
                  'margin-right:0px; -qt-block-indent:0; text-indent:0px;"><br /></p></body></html>')
    return W("QWidget", "page_9", children=[
        W("TextInput", "textEdit_5", (70, 30, 871, 221), ph="请输入需要检测的内容", style=TEXT_BOX, html=start_html,
          **ANY_WRAP),
        W("QPushButton", "pushButton_20", (810, 260, 131, 31), text="清空检测文本", minsize=(100, 20), cursor=POINTER,
          style=OUTLINE_BUTTON % (3, "")),
        lower,
    ])


# ---------------------------------------------------------------- page 4: contact

def contact_page():
    def icon(name):
        return W("QLabel", name, minsize=(16, 16), maxsize=(16, 16), text="")

    big = "font-size:11pt;"
    link_style = "font-size:11pt; text-decoration: underline; color:#0000ff;"
    row = L("QHBoxLayout", "horizontalLayout_14", [
        icon("label_58"),
        W("QLabel", "label_49", text=rich("<p>" + span("合作微信:", big) + span("moxu-ai-demo", big) + "</p>")),
        icon("label_57"),
        W("QLabel", "label_48", text=rich("<p>" + span("Email:support@example.com", big) + "</p>")),
        icon("label_56"),
        W("QLabel", "label_50", openExternalLinks=False,
          text=rich("<p>" + span("墨序AI官网:", big) + '<a href="%s">' % escape(DEFAULT_BASE_URL)
                    + span(escape(DEFAULT_BASE_URL), link_style) + "</a></p>")),
    ], margins=0)

    def column(layout, caption_name, caption, square, name_label, name_text):
        return L("QVBoxLayout", layout, [
            W("QLabel", caption_name, text=rich('<p align="center">' + span(caption, big) + "</p>"),
              alignment=CENTER),
            (W("QLabel", square, minsize=(258, 258), maxsize=(258, 258), text=""), dict(alignment="Qt::AlignHCenter")),
            W("QLabel", name_label, alignment=CENTER,
              text=rich('<p align="center">' + span(name_text, "font-weight:600; color:#616161;") + "</p>")),
        ], margins=0)

    squares = L("QHBoxLayout", "horizontalLayout_15", [
        column("verticalLayout_3", "label_47", "软件相关问题请添加微信", "label_77", "label_79", "企业微信"),
        column("verticalLayout_4", "label_51", "行业资讯及SEO教程请关注官方公众号", "label_40", "label_78", "官方公众号"),
    ], margins=0)
    return W("QWidget", "page_6", children=[
        W("QLabel", "label_59", (80, 10, 851, 101), alignment=CENTER, text=""),
        W("QFrame", "line_5", (0, 130, 1100, 1), style="background-color: rgb(0, 0, 0);",
          frameShape="enum:QFrame::NoFrame"),
        holder("horizontalLayoutWidget_14", (80, 180, 851, 51), row),
        holder("horizontalLayoutWidget_15", (80, 290, 851, 331), squares),
    ])


# ---------------------------------------------------------------- page 5: about

AGREEMENT_PREAMBLE = (
    "欢迎使用墨序AI伪原创工具（以下简称“本软件”）。在下载、安装、登录或使用本软件之前，请您仔细阅读并充分理解本协议的全部内容。"
    "您开始使用本软件，即表示您已阅读并同意受本协议约束；如您不同意本协议的任何内容，请立即停止使用本软件。")

AGREEMENT_SECTIONS = [
    ("协议的范围", "本协议是您与本软件运营方之间就使用本软件及相关网络服务所订立的协议。运营方在网站上发布的服务规则、"
               "公告与本协议具有同等效力。"),
    ("账号注册与使用", "您应使用本人的手机号码注册账号，并妥善保管账号与密码。通过您的账号进行的一切操作均视为您本人的行为，"
                "因保管不善造成的损失由您自行承担。"),
    ("服务内容", "本软件为您提供文章智能改写、批量转换、相似度对比与原创度检测等功能。改写与检测由运营方的服务器完成，"
             "结果仅供参考，不构成对文章质量或收录效果的任何保证。"),
    ("积分与收费", "部分功能按次消耗积分，积分规则与收费标准以网站公布为准。已消耗的积分不予退还，"
              "因网络故障导致的重复扣除可联系客服核实处理。"),
    ("用户行为规范", "您不得利用本软件制作、复制、传播违反法律法规、侵害他人合法权益或违背公序良俗的内容，"
                "不得对本软件进行反向工程、破解或以任何方式干扰服务的正常运行。"),
    ("内容与知识产权", "您提交的文章由您自行负责，您应确保对其享有合法权利。本软件的程序、界面、图标与文档的知识产权归运营方所有，"
                "未经书面许可不得复制、修改或用于商业用途。"),
    ("隐私保护", "运营方仅为提供服务之目的处理您的账号信息与提交的文本，不会向第三方出售您的个人信息。"
             "本软件在本地只保存记住的用户名、错误日志以及您主动导出的文件。"),
    ("服务的变更与中断", "运营方可根据业务需要对服务内容进行调整，并会尽可能提前公告。因系统维护、升级或不可抗力导致的服务中断，"
                  "运营方不承担由此产生的间接损失。"),
    ("免责声明", "本软件按现状提供。对于改写结果的准确性、适用性以及因使用结果而产生的任何纠纷，运营方不承担责任；"
             "您应在发布前自行审核内容。"),
    ("违约处理", "如您违反本协议，运营方有权视情节采取警告、限制功能、暂停或终止服务等措施，并保留追究法律责任的权利。"),
    ("协议的修改", "运营方有权在必要时修改本协议，修改后的协议将在本软件或网站上公布。您继续使用本软件即视为接受修改后的协议。"),
    ("法律适用与争议解决", "本协议的订立、履行与解释均适用中华人民共和国法律。因本协议产生的争议，双方应友好协商解决；"
                   "协商不成的，可向运营方所在地有管辖权的人民法院提起诉讼。"),
]


def agreement_html():
    look = "font-family:'SimSun'; font-size:9pt; font-weight:600; color:#616161;"
    tight = "margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;"
    paragraphs = [AGREEMENT_PREAMBLE]
    for heading, body in AGREEMENT_SECTIONS:
        paragraphs += ["【%s】" % heading, body]
    empty = '<p style="-qt-paragraph-type:empty; %s font-family:\'SimSun\'; font-size:9pt;"><br /></p>' % tight
    body = empty.join('<p style=" %s">' % tight + span(p, look) + "</p>" for p in paragraphs)
    body += empty + '<p align="right" style=" %s">' % tight + span("墨序AI", look.replace("#616161", "#000000")) + "</p>"
    return rich(body)


def about_page():
    return W("QWidget", "page_7", children=[
        W("QLabel", "label_60", (120, 30, 761, 20),
          text=rich('<p align="center">' + span("墨序AI服务协议", "font-size:12pt; font-weight:600;") + "</p>")),
        W("QTextBrowser", "textBrowser_2", (120, 70, 761, 591), html=agreement_html(),
          style="QTextBrowser{background-color: rgb(255, 255, 255);border:2px solid rgb(200,200,200);"
                "border-radius:5px;}"),
    ])


# ---------------------------------------------------------------- the form

def form():
    pages = W("QStackedWidget", "stackedWidget", (200, 60, 1011, 781), currentIndex=0,
              style="background-color: rgb(255, 255, 255);", layoutDirection="enum:Qt::LeftToRight",
              children=[user_centre_page(), batch_page(), single_page(), detection_page(), contact_page(),
                        about_page()])
    central = W("QWidget", "centralwidget", (0, 0, 1211, 841), children=[
        title_bar(),
        W("QPushButton", "pushButton", (0, 20, 200, 41), text="个人中心", cursor=POINTER, style=ACCOUNT_RESET),
        notice_bar(),
        sidebar(),
        pages,
    ])
    window = W("QWidget", "MainWindow", (0, 0, 1208, 799), windowTitle="墨序AI伪原创",
               style="background-color: rgb(245, 245, 245);", children=[central])
    ui = ET.Element("ui", version="4.0")
    ET.SubElement(ui, "class").text = "MainWindow"
    ui.append(window)
    # The large inputs are QTextEdits that take a paste over their whole text the cheap way.
    custom = ET.SubElement(ET.SubElement(ui, "customwidgets"), "customwidget")
    ET.SubElement(custom, "class").text = "TextInput"
    ET.SubElement(custom, "extends").text = "QTextEdit"
    ET.SubElement(custom, "header").text = "maingui/text_input.h"
    ET.SubElement(ui, "resources")
    ET.SubElement(ui, "connections")
    return ui


def main():
    tree = ET.ElementTree(form())
    ET.indent(tree, space=" ")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "main_interface.ui")
    with open(out, "wb") as f:
        tree.write(f, encoding="UTF-8", xml_declaration=True)
        f.write(b"\n")


if __name__ == "__main__":
    main()

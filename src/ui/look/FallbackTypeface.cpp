#include "ui/look/FallbackTypeface.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace dunmoor::ui
{

namespace
{
    /** A character's outline, normalised as the framework normalises a glyph: to a font height
        of 1.0, its origin on the baseline, y downwards. */
    struct Outline
    {
        juce::Path path;
        float advance = 0.0f;
    };

    /** What a typeface needs to know of its own font file. */
    struct FaceFacts
    {
        FcCharSet* characters = nullptr; // a reference of the caller's
        float emHeight = 0.0f;           // the em as a part of the font height
    };

    bool isBoldStyle (const juce::String& style) { return style.containsWholeWordIgnoreCase ("Bold"); }

    bool isItalicStyle (const juce::String& style)
    {
        return style.containsWholeWordIgnoreCase ("Italic") || style.containsWholeWordIgnoreCase ("Oblique");
    }

    /** Characters that are never drawn from another font: control characters (the framework
        lays out tabs and line ends itself) and what is no character at all. */
    bool staysWithTypeface (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0xd800 && c < 0xe000) || c > 0x10ffff;
    }

    /**
        The installed fonts that draw what the theme's typefaces lack: fontconfig's choice per
        character, the faces opened for them, and the typeface made for each family and style.
        Kept until the framework shuts down.
    */
    class FallbackFonts final : private juce::DeletedAtShutdown
    {
    public:
        FallbackFonts()
        {
            if (FT_Init_FreeType (&library) != 0)
                library = nullptr;
        }

        ~FallbackFonts() override
        {
            typefaces.clear();

            for (auto& [id, face] : faces)
                if (face != nullptr)
                    FT_Done_Face (face);

            if (library != nullptr)
                FT_Done_FreeType (library);

            clearSingletonInstance();
        }

        JUCE_DECLARE_SINGLETON (FallbackFonts, false)

        juce::Typeface::Ptr typefaceFor (juce::Typeface::Ptr typeface);

        /** The outline of a character from the installed font that fontconfig ranks first
            among those that have it, scaled so that its em is emHeight; none when no installed
            font has it. */
        std::optional<Outline> outlineOf (juce::juce_wchar c, bool bold, bool italic, float emHeight)
        {
            const std::lock_guard<std::mutex> guard (lock);
            auto* face = faceFor (c, bold, italic);

            if (face == nullptr)
                return std::nullopt;

            return loadOutline (face, c, emHeight / (float) face->units_per_EM);
        }

        int countLookups()
        {
            const std::lock_guard<std::mutex> guard (lock);
            return lookups;
        }

    private:
        using FaceKey = std::pair<std::string, int>; // font file, face index

        /** The face of a font file, opened once; null when FreeType cannot read it. */
        FT_Face openFace (const FaceKey& key)
        {
            if (auto found = faces.find (key); found != faces.end())
                return found->second;

            FT_Face face = nullptr;

            if (library == nullptr || FT_New_Face (library, key.first.c_str(), key.second, &face) != 0)
                face = nullptr;
            else if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 || FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
            {
                FT_Done_Face (face);
                face = nullptr;
            }

            faces[key] = face;
            return face;
        }

        static std::optional<FaceKey> fileOf (FcPattern* font)
        {
            FcChar8* file = nullptr;
            int index = 0;

            if (FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
                return std::nullopt;

            FcPatternGetInteger (font, FC_INDEX, 0, &index);
            return FaceKey { reinterpret_cast<const char*> (file), index };
        }

        /** Fontconfig's first font for the character, in the weight and slant, that has it
            and draws it with outlines; asked once per character, weight and slant. */
        FT_Face faceFor (juce::juce_wchar c, bool bold, bool italic)
        {
            const auto key = std::make_tuple (c, bold, italic);

            if (auto found = chosen.find (key); found != chosen.end())
                return found->second;

            ++lookups;
            FT_Face face = nullptr;
            auto* pattern = FcPatternCreate();
            auto* wanted = FcCharSetCreate();
            FcCharSetAddChar (wanted, (FcChar32) c);
            FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
            FcPatternAddInteger (pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger (pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);

            FcResult result = FcResultNoMatch;

            if (auto* sorted = FcFontSort (nullptr, pattern, FcTrue, nullptr, &result))
            {
                for (int i = 0; i < sorted->nfont && face == nullptr; ++i)
                {
                    auto* font = sorted->fonts[i];
                    FcCharSet* has = nullptr;
                    FcBool outline = FcFalse;

                    if (FcPatternGetCharSet (font, FC_CHARSET, 0, &has) != FcResultMatch || ! FcCharSetHasChar (has, (FcChar32) c)
                        || FcPatternGetBool (font, FC_OUTLINE, 0, &outline) != FcResultMatch || ! outline)
                        continue;

                    if (const auto file = fileOf (font))
                        if (auto* candidate = openFace (*file); candidate != nullptr && FT_Get_Char_Index (candidate, (FT_ULong) c) != 0)
                            face = candidate;
                }

                FcFontSetDestroy (sorted);
            }

            FcCharSetDestroy (wanted);
            FcPatternDestroy (pattern);
            chosen[key] = face;
            return face;
        }

        static std::optional<Outline> loadOutline (FT_Face face, juce::juce_wchar c, float scale)
        {
            const auto index = FT_Get_Char_Index (face, (FT_ULong) c);

            if (index == 0 || FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
                || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                return std::nullopt;

            struct Builder
            {
                juce::Path path;
                float scale;

                float x (const FT_Vector* v) const { return scale * (float) v->x; }
                float y (const FT_Vector* v) const { return -scale * (float) v->y; }
            };

            FT_Outline_Funcs funcs {};
            funcs.move_to = [] (const FT_Vector* to, void* user)
            {
                auto& b = *static_cast<Builder*> (user);
                if (! b.path.isEmpty())
                    b.path.closeSubPath();
                b.path.startNewSubPath (b.x (to), b.y (to));
                return 0;
            };
            funcs.line_to = [] (const FT_Vector* to, void* user)
            {
                auto& b = *static_cast<Builder*> (user);
                b.path.lineTo (b.x (to), b.y (to));
                return 0;
            };
            funcs.conic_to = [] (const FT_Vector* control, const FT_Vector* to, void* user)
            {
                auto& b = *static_cast<Builder*> (user);
                b.path.quadraticTo (b.x (control), b.y (control), b.x (to), b.y (to));
                return 0;
            };
            funcs.cubic_to = [] (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
            {
                auto& b = *static_cast<Builder*> (user);
                b.path.cubicTo (b.x (control1), b.y (control1), b.x (control2), b.y (control2), b.x (to), b.y (to));
                return 0;
            };

            Builder builder { {}, scale };

            if (FT_Outline_Decompose (&face->glyph->outline, &funcs, &builder) != 0)
                return std::nullopt;

            if (! builder.path.isEmpty())
                builder.path.closeSubPath();

            return Outline { std::move (builder.path), scale * (float) face->glyph->metrics.horiAdvance };
        }

        /** The characters and em of the font file that the framework reads for the family and
            style: the one fontconfig lists under them whose own names are those. */
        std::optional<FaceFacts> factsOf (const juce::String& family, const juce::String& style)
        {
            auto* pattern = FcPatternBuild (nullptr,
                                            FC_FAMILY, FcTypeString, family.toRawUTF8(),
                                            FC_STYLE, FcTypeString, style.toRawUTF8(),
                                            nullptr);
            auto* objects = FcObjectSetBuild (FC_FILE, FC_INDEX, FC_CHARSET, nullptr);
            auto* listed = FcFontList (nullptr, pattern, objects);
            std::optional<FaceFacts> facts;

            for (int i = 0; listed != nullptr && i < listed->nfont && ! facts; ++i)
            {
                FcCharSet* characters = nullptr;
                const auto file = fileOf (listed->fonts[i]);

                if (! file || FcPatternGetCharSet (listed->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch)
                    continue;

                auto* face = openFace (*file);

                if (face == nullptr || face->family_name == nullptr || face->style_name == nullptr
                    || family != juce::String (juce::CharPointer_UTF8 (face->family_name))
                    || ! style.equalsIgnoreCase (juce::String (juce::CharPointer_UTF8 (face->style_name)))
                    || face->ascender - face->descender <= 0)
                    continue;

                facts = FaceFacts { FcCharSetCopy (characters), (float) face->units_per_EM / (float) (face->ascender - face->descender) };
            }

            if (listed != nullptr)
                FcFontSetDestroy (listed);

            FcObjectSetDestroy (objects);
            FcPatternDestroy (pattern);
            return facts;
        }

        std::mutex lock; // guards everything below, and every use of the faces
        FT_Library library = nullptr;
        std::map<FaceKey, FT_Face> faces;
        std::map<std::tuple<juce::juce_wchar, bool, bool>, FT_Face> chosen;
        std::map<std::pair<juce::String, juce::String>, juce::Typeface::Ptr> typefaces;
        int lookups = 0;

        JUCE_DECLARE_NON_COPYABLE (FallbackFonts)
    };

    JUCE_IMPLEMENT_SINGLETON (FallbackFonts)

    //==============================================================================
    /**
        A typeface of the framework with the glyphs it lacks drawn from other fonts. Glyph numbers
        are character codes, as in the framework's typefaces here: a character the typeface has
        is its glyph, laid out and drawn by it; any other is an outline of ours.
    */
    class FallbackTypeface final : public juce::Typeface
    {
    public:
        FallbackTypeface (juce::Typeface::Ptr typeface, FaceFacts ownFacts)
            : juce::Typeface (typeface->getName(), typeface->getStyle()),
              own (std::move (typeface)),
              facts (ownFacts),
              bold (isBoldStyle (getStyle())),
              italic (isItalicStyle (getStyle()))
        {
        }

        ~FallbackTypeface() override { FcCharSetDestroy (facts.characters); }

        float getAscent() const override { return own->getAscent(); }
        float getDescent() const override { return own->getDescent(); }
        float getHeightToPointsFactor() const override { return own->getHeightToPointsFactor(); }
        bool isHinted() const override { return own->isHinted(); }

        float getStringWidth (const juce::String& text) override
        {
            if (drawsAll (text))
                return own->getStringWidth (text);

            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            getGlyphPositions (text, glyphs, offsets);
            return offsets.getLast();
        }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
        {
            if (drawsAll (text))
            {
                own->getGlyphPositions (text, glyphs, xOffsets);
                return;
            }

            const auto borrowed = lookUp (text);

            if (std::all_of (borrowed.begin(), borrowed.end(), [] (const Outline* o) { return o == nullptr; }))
            {
                own->getGlyphPositions (text, glyphs, xOffsets);
                return;
            }

            xOffsets.add (0.0f);
            float x = 0.0f;
            auto t = text.getCharPointer();
            size_t i = 0;

            while (! t.isEmpty())
            {
                // A run of characters the typeface has is laid out by it whole, with its kerning.
                const auto runStart = t;

                while (! t.isEmpty() && borrowed[i] == nullptr)
                {
                    ++t;
                    ++i;
                }

                if (t != runStart)
                {
                    juce::Array<int> runGlyphs;
                    juce::Array<float> runOffsets;
                    own->getGlyphPositions (juce::String (runStart, t), runGlyphs, runOffsets);

                    for (int g = 0; g < runGlyphs.size(); ++g)
                    {
                        glyphs.add (runGlyphs.getUnchecked (g));
                        xOffsets.add (x + runOffsets[g + 1]);
                    }

                    x += runOffsets.getLast();
                }

                if (! t.isEmpty())
                {
                    glyphs.add ((int) t.getAndAdvance());
                    x += borrowed[i++]->advance;
                    xOffsets.add (x);
                }
            }
        }

        bool getOutlineForGlyph (int glyph, juce::Path& path) override
        {
            if (const auto* outline = draws ((juce::juce_wchar) glyph) ? nullptr : lookUp ((juce::juce_wchar) glyph))
            {
                path = outline->path;
                return true;
            }

            return own->getOutlineForGlyph (glyph, path);
        }

        juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
        {
            if (const auto* outline = draws ((juce::juce_wchar) glyph) ? nullptr : lookUp ((juce::juce_wchar) glyph))
            {
                if (outline->path.isEmpty())
                    return nullptr;

                return new juce::EdgeTable (outline->path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                            outline->path,
                                            transform);
            }

            return own->getEdgeTableForGlyph (glyph, transform, fontHeight);
        }

    private:
        /** True for a character the typeface draws itself. Its character set never changes and is
            only read, so text of such characters (most text) is passed on without the lock. */
        bool draws (juce::juce_wchar c) const { return staysWithTypeface (c) || FcCharSetHasChar (facts.characters, (FcChar32) c); }

        bool drawsAll (const juce::String& text) const
        {
            for (auto t = text.getCharPointer(); ! t.isEmpty();)
                if (! draws (t.getAndAdvance()))
                    return false;

            return true;
        }

        /** The outline drawn for a character from another font; null for one the typeface draws.
            Kept: the pointer stays valid as long as the typeface. */
        const Outline* lookUpLocked (juce::juce_wchar c)
        {
            if (auto found = borrowedOutlines.find (c); found != borrowedOutlines.end())
                return found->second ? &*found->second : nullptr;

            std::optional<Outline> outline;

            if (! draws (c))
                outline = FallbackFonts::getInstance()->outlineOf (c, bold, italic, facts.emHeight);

            // A character no installed font has keeps the typeface's own box.
            auto& kept = borrowedOutlines[c];
            kept = std::move (outline);
            return kept ? &*kept : nullptr;
        }

        const Outline* lookUp (juce::juce_wchar c)
        {
            const std::lock_guard<std::mutex> guard (lock);
            return lookUpLocked (c);
        }

        std::vector<const Outline*> lookUp (const juce::String& text)
        {
            std::vector<const Outline*> outlines;
            const std::lock_guard<std::mutex> guard (lock);

            for (auto t = text.getCharPointer(); ! t.isEmpty();)
                outlines.push_back (lookUpLocked (t.getAndAdvance()));

            return outlines;
        }

        const juce::Typeface::Ptr own;
        const FaceFacts facts;
        const bool bold, italic;

        std::mutex lock; // guards the map; an outline in it never changes or moves
        std::unordered_map<juce::juce_wchar, std::optional<Outline>> borrowedOutlines;
    };

    juce::Typeface::Ptr FallbackFonts::typefaceFor (juce::Typeface::Ptr typeface)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto key = std::make_pair (typeface->getName(), typeface->getStyle());

        if (auto found = typefaces.find (key); found != typefaces.end())
            return found->second;

        // Only where a glyph's number is its character can a character's glyph come from
        // another font without the framework noticing.
        juce::Typeface::Ptr made = typeface;

        if (dynamic_cast<juce::CustomTypeface*> (typeface.get()) != nullptr)
            if (const auto facts = factsOf (typeface->getName(), typeface->getStyle()))
                made = new FallbackTypeface (typeface, *facts);

        typefaces[key] = made;
        return made;
    }
} // namespace

juce::Typeface::Ptr withFallbackGlyphs (juce::Typeface::Ptr typeface)
{
    if (typeface == nullptr)
        return typeface;

    return FallbackFonts::getInstance()->typefaceFor (std::move (typeface));
}

int countFallbackFontLookups()
{
    return FallbackFonts::getInstance()->countLookups();
}

} // namespace dunmoor::ui

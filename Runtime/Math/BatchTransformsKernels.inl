// Kernel bodies shared by the four-wide and the scalar builds of the batch
// transforms. Included inside an anonymous namespace after an `Ops` type
// that supplies: V, Load4, Splat, SplatLoad (broadcast of a float read from
// unaligned memory), Mul, Fma (a·b + c, fused), Store4, Store3.
// Both builds perform the same operations in the same order, so they agree
// bit for bit. The including file provides <cstring> before its anonymous
// namespace.

template<class Ops>
struct Kernels
{
    typedef typename Ops::V V;

    static inline void LoadColumns(const float* m, V& c0, V& c1, V& c2, V& c3)
    {
        c0 = Ops::Load4(m);
        c1 = Ops::Load4(m + 4);
        c2 = Ops::Load4(m + 8);
        c3 = Ops::Load4(m + 12);
    }

    // Reads x, y, z straight from the record (12 bytes, never more).
    static inline V Point(const V& c0, const V& c1, const V& c2, const V& c3, const uint8_t* p)
    {
        V r = Ops::Fma(c0, Ops::SplatLoad(p), c3);
        r = Ops::Fma(c1, Ops::SplatLoad(p + 4), r);
        return Ops::Fma(c2, Ops::SplatLoad(p + 8), r);
    }

    static inline V Direction(const V& c0, const V& c1, const V& c2, const uint8_t* d)
    {
        V r = Ops::Mul(c0, Ops::SplatLoad(d));
        r = Ops::Fma(c1, Ops::SplatLoad(d + 4), r);
        return Ops::Fma(c2, Ops::SplatLoad(d + 8), r);
    }

    static inline void MultiplyOne(const float* a, const float* b, float* result)
    {
        V a0, a1, a2, a3;
        LoadColumns(a, a0, a1, a2, a3);
        V r[4];
        for (int j = 0; j < 4; ++j)
        {
            V v = Ops::Mul(a0, Ops::Splat(b[4 * j]));
            v = Ops::Fma(a1, Ops::Splat(b[4 * j + 1]), v);
            v = Ops::Fma(a2, Ops::Splat(b[4 * j + 2]), v);
            r[j] = Ops::Fma(a3, Ops::Splat(b[4 * j + 3]), v);
        }
        for (int j = 0; j < 4; ++j)
            Ops::Store4(result + 4 * j, r[j]);
    }

    static void Multiply(const float* a, const float* b, float* result) { MultiplyOne(a, b, result); }

    static void MultiplyArray(const float* a, const float* b, float* result, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            MultiplyOne(a + 16 * i, b + 16 * i, result + 16 * i);
    }

    static void MultiplyArrayWithBase(const float* base, const float* a, const float* b, float* result, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            float tmp[16];
            MultiplyOne(base, a + 16 * i, tmp);
            MultiplyOne(tmp, b + 16 * i, result + 16 * i);
        }
    }

    // Writes a 12-byte field. Inside the output a 16-byte store is used and
    // its spare lane is overwritten by the next field; the last field of a
    // call is stored exactly, so nothing beyond the output is touched.
    template<bool kExact>
    static inline void StoreField(uint8_t* out, const V& v)
    {
        if (kExact)
            Ops::Store3(out, v);
        else
            Ops::Store4(reinterpret_cast<float*>(out), v);
    }

    template<bool kNormal, bool kTangent, int kBlock, bool kLastVertex>
    static inline uint8_t* TransformVertex(const V& c0, const V& c1, const V& c2, const V& c3, const uint8_t* in,
                                           const uint8_t* pass, const uint8_t* tangent, uint8_t* out)
    {
        const bool positionLast = !kNormal && kBlock == 0 && !kTangent;
        StoreField<kLastVertex && positionLast>(out, Point(c0, c1, c2, c3, in));
        out += 12;
        if (kNormal)
        {
            StoreField<kLastVertex && kBlock == 0 && !kTangent>(out, Direction(c0, c1, c2, in + 12));
            out += 12;
        }
        if (kBlock > 0)
        {
            memcpy(out, pass, kBlock);
            out += kBlock;
        }
        if (kTangent)
        {
            StoreField<false>(out, Direction(c0, c1, c2, tangent));
            memcpy(out + 12, tangent + 12, 4);
            out += 16;
        }
        return out;
    }

    template<bool kNormal, bool kTangent, int kBlock>
    static void TransformVertices(const uint8_t* in, const uint8_t* inEnd, const uint8_t* pass, const Matrix4x4f* matrix,
                                  uint8_t* out, int stride, const uint8_t* tangent)
    {
        if (in >= inEnd || stride <= 0)
            return;
        V c0, c1, c2, c3;
        LoadColumns(matrix->m_Data, c0, c1, c2, c3);
        const size_t count = (static_cast<size_t>(inEnd - in) + stride - 1) / stride;
        for (size_t i = 0; i + 1 < count; ++i)
        {
            out = TransformVertex<kNormal, kTangent, kBlock, false>(c0, c1, c2, c3, in, pass, tangent, out);
            in += stride;
            if (kBlock > 0)
                pass += stride;
            if (kTangent)
                tangent += stride;
        }
        TransformVertex<kNormal, kTangent, kBlock, true>(c0, c1, c2, c3, in, pass, tangent, out);
    }

    template<bool kNormal, bool kTangent>
    static void TransformSprite(const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* matrix, uint8_t* out, uint32_t color)
    {
        V c0, c1, c2, c3;
        const float* m = matrix->m_Data;
        LoadColumns(m, c0, c1, c2, c3);
        const float normal[3] = {-m[8], -m[9], -m[10]};
        const float tangentOut[4] = {m[0], m[1], m[2], -1.0f};
        while (in < inEnd)
        {
            StoreField<false>(out, Point(c0, c1, c2, c3, in));
            out += 12;
            if (kNormal)
            {
                memcpy(out, normal, 12);
                out += 12;
            }
            memcpy(out, &color, 4);
            out += 4;
            memcpy(out, in + 12, 8);
            out += 8;
            if (kTangent)
            {
                memcpy(out, tangentOut, 16);
                out += 16;
            }
            in += 20;
        }
    }

    static void General(const GeneralVertexLoop& a)
    {
        V c0, c1, c2, c3, n0, n1, n2, t0, t1, t2, t3;
        LoadColumns(a.position, c0, c1, c2, c3);
        n0 = Ops::Load4(a.normal);
        n1 = Ops::Load4(a.normal + 4);
        n2 = Ops::Load4(a.normal + 8);
        LoadColumns(a.tangent, t0, t1, t2, t3);
        const bool hasNormal = a.normalOffset >= 0, hasTangent = a.tangentOffset >= 0;
        const uint8_t* in = a.in;
        const uint8_t* further = a.further;
        uint8_t* out = a.out;
        for (uint32_t i = 0; i < a.count; ++i)
        {
            Ops::Store3(out, Point(c0, c1, c2, c3, in));
            out += 12;
            if (hasNormal)
            {
                Ops::Store3(out, Direction(n0, n1, n2, in + a.normalOffset));
                out += 12;
            }
            else if (a.genNormal)
            {
                memcpy(out, a.generatedNormal, 12);
                out += 12;
            }
            if (a.writeColor)
            {
                memcpy(out, &a.color, 4);
                out += 4;
            }
            if (a.furtherWords > 0)
            {
                memcpy(out, further, a.furtherWords * 4);
                out += a.furtherWords * 4;
                further += a.furtherStride;
            }
            if (a.writeZeroes)
            {
                memset(out, 0, 8);
                out += 8;
            }
            if (hasTangent)
            {
                Ops::Store3(out, Direction(t0, t1, t2, in + a.tangentOffset));
                memcpy(out + 12, in + a.tangentOffset + 12, 4);
                out += 16;
            }
            else if (a.genTangent)
            {
                memcpy(out, a.generatedTangent, 16);
                out += 16;
            }
            in += a.stride;
        }
    }

    // Blended bone matrix of one vertex, as four columns.
    template<int kBones>
    static inline void BlendBones(const float* bones, const uint8_t* influence, V& c0, V& c1, V& c2, V& c3)
    {
        if (kBones == 1)
        {
            int32_t index;
            memcpy(&index, influence, 4);
            LoadColumns(bones + 16 * index, c0, c1, c2, c3);
            return;
        }
        float weight[kBones];
        int32_t index[kBones];
        memcpy(weight, influence, sizeof(weight));
        memcpy(index, influence + sizeof(weight), sizeof(index));
        V w = Ops::Splat(weight[0]);
        const float* b = bones + 16 * index[0];
        c0 = Ops::Mul(Ops::Load4(b), w);
        c1 = Ops::Mul(Ops::Load4(b + 4), w);
        c2 = Ops::Mul(Ops::Load4(b + 8), w);
        c3 = Ops::Mul(Ops::Load4(b + 12), w);
        for (int k = 1; k < kBones; ++k)
        {
            w = Ops::Splat(weight[k]);
            b = bones + 16 * index[k];
            c0 = Ops::Fma(Ops::Load4(b), w, c0);
            c1 = Ops::Fma(Ops::Load4(b + 4), w, c1);
            c2 = Ops::Fma(Ops::Load4(b + 8), w, c2);
            c3 = Ops::Fma(Ops::Load4(b + 12), w, c3);
        }
    }

    template<int kBones, bool kNormal, bool kTangent>
    static void Skin(const Matrix4x4f* boneMatrices, const uint8_t* in, const uint8_t* inEnd, const void* influences, uint8_t* out)
    {
        const size_t recordSize = 12 + (kNormal ? 12 : 0) + (kTangent ? 16 : 0);
        const size_t influenceSize = kBones == 1 ? 4 : (kBones == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence4));
        const float* bones = boneMatrices->m_Data;
        const uint8_t* influence = static_cast<const uint8_t*>(influences);
        if (in >= inEnd)
            return;
        const size_t count = (static_cast<size_t>(inEnd - in) + recordSize - 1) / recordSize;
        for (size_t i = 0; i < count; ++i)
        {
            V c0, c1, c2, c3;
            BlendBones<kBones>(bones, influence, c0, c1, c2, c3);
            const V p = Point(c0, c1, c2, c3, in);
            if (i + 1 < count || kNormal)
                StoreField<false>(out, p);
            else
                StoreField<true>(out, p);
            if (kNormal)
            {
                const V n = Direction(c0, c1, c2, in + 12);
                if (i + 1 < count || kTangent)
                    StoreField<false>(out + 12, n);
                else
                    StoreField<true>(out + 12, n);
            }
            if (kTangent)
            {
                StoreField<false>(out + 24, Direction(c0, c1, c2, in + 24));
                memcpy(out + 36, in + 36, 4);
            }
            in += recordSize;
            out += recordSize;
            influence += influenceSize;
        }
    }

    static const BatchKernels& Table()
    {
        static const BatchKernels table = {
            &Multiply,
            &MultiplyArray,
            &MultiplyArrayWithBase,
            {
                &TransformVertices<false, false, 0>, &TransformVertices<false, false, 4>, &TransformVertices<false, false, 8>,
                &TransformVertices<false, false, 12>, &TransformVertices<false, false, 16>, &TransformVertices<false, false, 20>,
                &TransformVertices<true, false, 0>, &TransformVertices<true, false, 4>, &TransformVertices<true, false, 8>,
                &TransformVertices<true, false, 12>, &TransformVertices<true, false, 16>, &TransformVertices<true, false, 20>,
                &TransformVertices<true, true, 0>, &TransformVertices<true, true, 4>, &TransformVertices<true, true, 8>,
                &TransformVertices<true, true, 12>, &TransformVertices<true, true, 16>, &TransformVertices<true, true, 20>,
            },
            {&TransformSprite<false, false>, &TransformSprite<true, false>, &TransformSprite<true, true>},
            {
                &Skin<1, false, false>, &Skin<1, true, false>, &Skin<1, true, true>,
                &Skin<2, false, false>, &Skin<2, true, false>, &Skin<2, true, true>,
                &Skin<4, false, false>, &Skin<4, true, false>, &Skin<4, true, true>,
            },
            &General,
        };
        return table;
    }
};
